#include "platform/capture/recorders/gif_recorder.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/base/messages.h"

namespace pc {
namespace {

constexpr Rect kWholeScreen{0, 0, kScreenWidth, kScreenHeight};
// The longest delay that a GIF frame holds, in hundredths.
constexpr unsigned kMaxDelay = 0xFFFF;
// The aspect byte of the logical screen: a pixel (byte + 15) / 64 times as
// wide as tall, the nearest step to the 5 / 6 of a 4:3 screen of 320 x 200.
constexpr GifByteType kAspectByte = 38;

ColorMapObject* NewColourMap(const Palette& palette) {
  std::array<GifColorType, 256> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    colours[i] = {Scale6To8(palette[i].r), Scale6To8(palette[i].g), Scale6To8(palette[i].b)};
  }
  return GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
}

}  // namespace

FrameDelays::FrameDelays(int fps) : fps_(static_cast<std::uint64_t>(fps > 0 ? fps : kGraphicsRefreshRate)) {}

unsigned FrameDelays::Next() {
  ++frames_;
  // Round 100 * frames / fps to the nearest whole number, halves up.
  const std::uint64_t end = (200 * frames_ + fps_) / (2 * fps_);
  const auto delay = static_cast<unsigned>(end - shown_);
  shown_ = end;
  return delay;
}

// The open file and giflib's state over it.
struct GifRecorder::Writer {
  OutputFile file;
  GifFileType* gif = nullptr;
  int error = 0;  // errno of the first failed write

  static int Write(GifFileType* gif, const GifByteType* data, int size) {
    auto* self = static_cast<Writer*>(gif->UserData);
    if (self->error != 0) return 0;
    errno = 0;
    const std::size_t done = std::fwrite(data, 1, static_cast<std::size_t>(size), self->file.file());
    if (done != static_cast<std::size_t>(size)) self->error = errno ? errno : EIO;
    return static_cast<int>(done);
  }

  // Why the last giflib call failed.
  std::string Reason(int gif_error) const {
    if (error != 0) return std::strerror(error);
    const char* text = GifErrorString(gif_error);
    return text ? text : "GIF encoder error";
  }

  // Writes the trailer and moves the file into place; returns the reason of
  // a failure, or "".
  std::string Complete() noexcept {
    std::string reason;
    if (gif) {
      int gif_error = 0;
      if (EGifCloseFile(gif, &gif_error) != GIF_OK) reason = Reason(gif_error);
      gif = nullptr;
    }
    if (reason.empty() && error != 0) reason = std::strerror(error);
    if (reason.empty() && !file.Commit(&reason) && reason.empty()) reason = std::strerror(EIO);
    file.Abandon();
    return reason;
  }

  // Closes without a word and leaves what the name held.
  void Abandon() noexcept {
    if (gif) {
      error = error ? error : ECANCELED;  // nothing more reaches the file
      int gif_error = 0;
      EGifCloseFile(gif, &gif_error);
      gif = nullptr;
    }
    file.Abandon();
  }

  ~Writer() { Abandon(); }
};

GifRecorder::GifRecorder(RecorderSettings settings, std::FILE* messages)
    : settings_(std::move(settings)),
      report_(settings_, messages),
      delays_(settings_.fps),
      scale_(ScaleFor(settings_.aspect)) {
  auto writer = std::make_unique<Writer>();
  std::string error;
  if (!writer->file.Open(settings_.path, &error)) {
    report_.CannotWrite(error);
    return;
  }
  int gif_error = 0;
  writer->gif = EGifOpen(writer.get(), &Writer::Write, &gif_error);
  if (!writer->gif) {
    report_.CannotWrite(writer->Reason(gif_error));
    return;
  }
  EGifSetGifVersion(writer->gif, true);
  writer_ = std::move(writer);
}

GifRecorder::~GifRecorder() { Finish(); }

bool GifRecorder::recording() const { return writer_ != nullptr; }

void GifRecorder::FrameComplete(const Machine& machine) {
  if (!writer_) return;
  const Surface& frame = machine.frame_buffer;
  const Palette& palette = machine.palette();
  const unsigned delay = delays_.Next();

  if (frames_ == 0) {
    GifFileType* gif = writer_->gif;
    ColorMapObject* map = NewColourMap(palette);
    // Scaled to 4:3 by whole pixels, the pixels of the file are square.
    gif->AspectByte = scale_ == PixelScale{} ? kAspectByte : 0;
    const bool ok =
        map && EGifPutScreenDesc(gif, kScreenWidth * scale_.x, kScreenHeight * scale_.y, 8, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    // Loop forever: the application extension of NETSCAPE2.0 with a count of 0.
    static const GifByteType kLoopApp[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType kLoopForever[] = {1, 0, 0};
    if (!ok || EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif, sizeof kLoopApp, kLoopApp) != GIF_OK ||
        EGifPutExtensionBlock(gif, sizeof kLoopForever, kLoopForever) != GIF_OK ||
        EGifPutExtensionTrailer(gif) != GIF_OK) {
      Fail(writer_->Reason(gif->Error));
      return;
    }
    global_palette_ = palette;
    last_ = frame;
    last_palette_ = palette;
    pending_ = true;
    pending_rect_ = kWholeScreen;
    pending_delay_ = delay;
  } else {
    // New colours change every pixel on the screen, not only the new bytes.
    const auto changed = palette != last_palette_ ? std::optional<Rect>(kWholeScreen) : ChangedRect(last_, frame);
    if (!changed) {
      if (pending_delay_ + delay <= kMaxDelay) {
        pending_delay_ += delay;
      } else {
        WritePending();
        pending_ = true;
        pending_rect_ = {0, 0, 1, 1};
        pending_delay_ = delay;
      }
    } else {
      // Above 100 frames a second some frames would show for no time at all,
      // which viewers take as a tenth of a second: such a frame gives way to
      // the next one, which takes its place.
      const bool merge = pending_delay_ == 0;
      if (!merge) WritePending();
      for (int y = changed->top; y < changed->top + changed->height; ++y) {
        const std::size_t at = static_cast<std::size_t>(y * kScreenWidth + changed->left);
        std::memcpy(last_.data() + at, frame.data() + at, static_cast<std::size_t>(changed->width));
      }
      last_palette_ = palette;
      pending_ = true;
      pending_rect_ = merge ? Union(pending_rect_, *changed) : *changed;
      pending_delay_ = delay;
    }
  }
  if (!writer_) return;
  if (std::string why; report_.FrameCounted(&frames_, &why)) {
    Finish();
    report_.Stopped(why, frames_);
  }
}

void GifRecorder::WritePending() {
  if (!writer_ || !pending_) return;
  pending_ = false;
  GifFileType* gif = writer_->gif;
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = static_cast<int>(pending_delay_);
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const auto length = EGifGCBToExtension(&control, extension);

  ColorMapObject* local = nullptr;
  if (last_palette_ != global_palette_) {
    local = NewColourMap(last_palette_);
    if (!local) {
      Fail("out of memory");
      return;
    }
  }
  if (!local && gif->Image.ColorMap) {
    // giflib drops the local table of the image before without freeing it.
    GifFreeMapObject(gif->Image.ColorMap);
    gif->Image.ColorMap = nullptr;
  }
  const Rect& r = pending_rect_;
  bool ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_OK &&
            EGifPutImageDesc(gif, r.left * scale_.x, r.top * scale_.y, r.width * scale_.x, r.height * scale_.y, false,
                             local) == GIF_OK;
  GifFreeMapObject(local);
  row_.resize(static_cast<std::size_t>(r.width * scale_.x));
  for (int y = r.top; ok && y < r.top + r.height; ++y) {
    ScaleRect(last_, r.left, y, r.width, 1, {scale_.x, 1}, row_);
    for (int i = 0; ok && i < scale_.y; ++i)
      ok = EGifPutLine(gif, row_.data(), static_cast<int>(row_.size())) == GIF_OK;
  }
  if (!ok) {
    Fail(writer_->Reason(gif->Error));
    return;
  }
  errno = 0;
  if (std::fflush(writer_->file.file()) != 0 || writer_->error != 0) {
    if (writer_->error == 0) writer_->error = errno ? errno : EIO;
    Fail(std::strerror(writer_->error));
  }
}

void GifRecorder::Finish() noexcept {
  if (!writer_) return;
  try {
    WritePending();
  } catch (...) {
    Fail("out of memory");
  }
  if (!writer_) return;
  if (frames_ == 0) {
    // Not a single frame, and a GIF without one is no picture: what the name
    // held stays as it was.
    writer_.reset();
    report_.NothingRecorded();
    return;
  }
  // What the file says of its frames beyond the pictures: a comment
  // extension before the trailer.
  std::string comment;
  try {
    if (settings_.comment) comment = settings_.comment();
  } catch (...) {
    Fail("out of memory");
    return;
  }
  if (!comment.empty() && EGifPutComment(writer_->gif, comment.c_str()) != GIF_OK) {
    Fail(writer_->Reason(writer_->gif->Error));
    return;
  }
  const std::string reason = writer_->Complete();
  writer_.reset();
  if (!reason.empty()) {
    report_.CannotWrite(reason);
    return;
  }
  report_.EndProgressLine(frames_);
}

void GifRecorder::EndProgressLine() { report_.EndProgressLine(frames_); }

void GifRecorder::Fail(const std::string& what) noexcept {
  writer_.reset();
  report_.CannotWrite(what);
}

}  // namespace pc

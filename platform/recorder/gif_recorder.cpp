/*
 * Records the frames of the machine as a looping animated GIF that stores only what changes. Each
 * completed frame is compared with the one before; an unchanged frame just lengthens the pending
 * image, and a changed one causes the pending image to be written and becomes the next. The output
 * is therefore one image behind until Finish writes the last. Every byte from giflib passes
 * through the Writer, which remembers the first write error. Any failure closes the file and drops
 * the Writer, after which further frames are ignored.
 */
#include "platform/recorder/gif_recorder.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/messages.h"

namespace pc {
namespace {

constexpr Rect kWholeScreen{0, 0, kScreenWidth, kScreenHeight};
// The longest delay that a GIF frame holds, in hundredths.
constexpr unsigned kMaxDelay = 0xFFFF;
// How often the count of frames is shown, in frames.
constexpr std::uint64_t kProgressEvery = 70;
// The aspect byte of the logical screen: a pixel (byte + 15) / 64 times as
// wide as tall, the nearest step to the 5 / 6 of a 4:3 screen of 320 x 200.
constexpr GifByteType kAspectByte = 38;

// The caller owns the returned map and frees it with GifFreeMapObject; it is null if the
// allocation fails.
ColorMapObject* NewColourMap(const Palette& palette) {
  std::array<GifColorType, 256> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    colours[i] = {Scale6To8(palette[i].r), Scale6To8(palette[i].g), Scale6To8(palette[i].b)};
  }
  return GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
}

}  // namespace

// Returns the smallest rectangle that holds every differing pixel, or nothing for equal pictures.
// Changes at column 10 of row 5 and column 20 of row 8 give left 10, top 5, width 11 and height 4.
std::optional<Rect> ChangedRect(const Surface& before, const Surface& after) {
  int top = -1, bottom = -1;
  int left = kScreenWidth, right = -1;
  for (int y = 0; y < kScreenHeight; ++y) {
    const auto* a = before.data() + y * kScreenWidth;
    const auto* b = after.data() + y * kScreenWidth;
    // Besides saving time, this guarantees a differing byte in the row, without which the two
    // searches below would run past its ends.
    if (std::memcmp(a, b, kScreenWidth) == 0) continue;
    if (top < 0) top = y;
    bottom = y;
    int x0 = 0;
    while (a[x0] == b[x0]) ++x0;
    int x1 = kScreenWidth - 1;
    while (a[x1] == b[x1]) --x1;
    left = std::min(left, x0);
    right = std::max(right, x1);
  }
  if (top < 0) return std::nullopt;
  return Rect{left, top, right - left + 1, bottom - top + 1};
}

// A rate of zero or less falls back to the screen's refresh rate, so Next never divides by zero.
FrameDelays::FrameDelays(int fps) : fps_(static_cast<std::uint64_t>(fps > 0 ? fps : kGraphicsRefreshRate)) {}

unsigned FrameDelays::Next() {
  ++frames_;
  // Round 100 * frames / fps to the nearest whole number, halves up.
  const std::uint64_t end = (200 * frames_ + fps_) / (2 * fps_);
  // The delay is the difference of two rounded totals, so rounding errors do not add up. At 70
  // frames a second the totals are 1, 3, 4 and the delays 1, 2, 1; 70 frames make exactly 100.
  const auto delay = static_cast<unsigned>(end - shown_);
  shown_ = end;
  return delay;
}

// The open file and giflib's state over it.
struct GifRecorder::Writer {
  std::FILE* file = nullptr;
  GifFileType* gif = nullptr;
  int error = 0;  // errno of the first failed write
  bool header_written = false;
  bool discard = false;  // closing a file that holds no frame

  static int Write(GifFileType* gif, const GifByteType* data, int size) {
    auto* self = static_cast<Writer*>(gif->UserData);
    // Claims success without writing, so giflib can close normally while nothing reaches the file.
    if (self->discard) return size;
    // Cleared so that an old errno is not taken for the cause; EIO stands in when the failed write
    // sets none.
    errno = 0;
    const std::size_t done = std::fwrite(data, 1, static_cast<std::size_t>(size), self->file);
    if (done != static_cast<std::size_t>(size) && self->error == 0) self->error = errno ? errno : EIO;
    return static_cast<int>(done);
  }

  // Why the last giflib call failed.
  std::string Reason(int gif_error) const {
    // The system's reason comes first, as giflib would only report that a write failed.
    if (error != 0) return std::strerror(error);
    const char* text = GifErrorString(gif_error);
    return text ? text : "GIF encoder error";
  }

  // Closes without a word; returns the reason of a failure, or "".
  std::string Close() noexcept {
    std::string reason;
    // giflib must close before the file, because it still writes the end of the GIF through it.
    // Both pointers are cleared, so a second call, such as the one from the destructor, does
    // nothing.
    if (gif) {
      int gif_error = 0;
      if (EGifCloseFile(gif, &gif_error) != GIF_OK) reason = Reason(gif_error);
      gif = nullptr;
    }
    if (file) {
      errno = 0;
      const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
      if (!flushed && reason.empty()) reason = std::strerror(errno ? errno : EIO);
      if (std::fclose(file) != 0 && reason.empty()) reason = std::strerror(errno ? errno : EIO);
      file = nullptr;
    }
    if (reason.empty() && error != 0) reason = std::strerror(error);
    return reason;
  }

  ~Writer() { Close(); }
};

GifRecorder::GifRecorder(RecorderSettings settings, std::FILE* messages)
    : settings_(std::move(settings)), messages_(messages), delays_(settings_.fps) {
  auto writer = std::make_unique<Writer>();
  std::error_code exists_error;
  // Has to be asked before fopen creates the file. If the check itself fails, the file counts as
  // not created here and is never removed.
  created_file_ = !std::filesystem::exists(settings_.path, exists_error) && !exists_error;
  errno = 0;
  writer->file = std::fopen(settings_.path.c_str(), "wb");
  if (!writer->file) {
    Fail(std::strerror(errno ? errno : EIO));
    return;
  }
  int gif_error = 0;
  writer->gif = EGifOpen(writer.get(), &Writer::Write, &gif_error);
  if (!writer->gif) {
    const std::string reason = writer->Reason(gif_error);
    writer->Close();
    Fail(reason);
    return;
  }
  // Selects GIF89a, the version that has the extension blocks for delays and looping.
  EGifSetGifVersion(writer->gif, true);
  // Set only once everything is open, so recording() is false after any failure above.
  writer_ = std::move(writer);
}

GifRecorder::~GifRecorder() { Finish(); }

bool GifRecorder::recording() const { return writer_ != nullptr; }

void GifRecorder::FrameComplete(const Machine& machine) {
  if (!writer_) return;
  const Surface& frame = machine.frame_buffer;
  const Palette& palette = machine.palette();
  // Drawn for every frame, changed or not, so that the total time keeps in step with the frame
  // count.
  const unsigned delay = delays_.Next();

  if (!writer_->header_written) {
    GifFileType* gif = writer_->gif;
    // The palette of the first frame becomes the global table; images that share it later need no
    // table of their own.
    ColorMapObject* map = NewColourMap(palette);
    gif->AspectByte = kAspectByte;
    const bool ok = map && EGifPutScreenDesc(gif, kScreenWidth, kScreenHeight, 8, 0, map) == GIF_OK;
    // giflib has made its own copy by now, so the map is freed on success and failure alike.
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
    writer_->header_written = true;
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
        // The delay would pass the limit of one image. The pending image is written and a single
        // unchanged pixel carries the time on, since a delay needs an image to belong to.
        WritePending();
        pending_ = true;
        pending_rect_ = {0, 0, 1, 1};
        pending_delay_ = delay;
      }
    } else {
      // Must run before last_ is updated, because the pending image takes its pixels and palette
      // from last_ and last_palette_.
      WritePending();
      // Copying the rectangle is enough to make last_ equal to the frame, as everything outside it
      // is the same already.
      for (int y = changed->top; y < changed->top + changed->height; ++y) {
        const std::size_t at = static_cast<std::size_t>(y * kScreenWidth + changed->left);
        std::memcpy(last_.data() + at, frame.data() + at, static_cast<std::size_t>(changed->width));
      }
      last_palette_ = palette;
      pending_ = true;
      pending_rect_ = *changed;
      pending_delay_ = delay;
    }
  }
  // WritePending may have failed and dropped the writer; such a frame is not counted.
  if (!writer_) return;
  ++frames_;
  if (settings_.progress && frames_ % kProgressEvery == 0) ShowProgress(false);
}

void GifRecorder::WritePending() {
  if (!writer_ || !pending_) return;
  pending_ = false;
  GifFileType* gif = writer_->gif;
  GraphicsControlBlock control{};
  // The earlier picture stays in place, which lets each image cover only its changed rectangle.
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = static_cast<int>(pending_delay_);
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const auto length = EGifGCBToExtension(&control, extension);

  ColorMapObject* local = nullptr;
  // Compared with the global table, not with the previous image: a return to the first palette
  // needs no local table.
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
            EGifPutImageDesc(gif, r.left, r.top, r.width, r.height, false, local) == GIF_OK;
  GifFreeMapObject(local);
  for (int y = r.top; ok && y < r.top + r.height; ++y) {
    ok = EGifPutLine(gif, last_.data() + y * kScreenWidth + r.left, r.width) == GIF_OK;
  }
  if (!ok) {
    Fail(writer_->Reason(gif->Error));
    return;
  }
  errno = 0;
  // Output is buffered, so a full disk may show only at the flush; flushing after each image
  // reports it now.
  if (std::fflush(writer_->file) != 0 || writer_->error != 0) {
    if (writer_->error == 0) writer_->error = errno ? errno : EIO;
    Fail(std::strerror(writer_->error));
  }
}

void GifRecorder::Finish() noexcept {
  // Makes a second call harmless, such as the destructor's after an explicit Finish.
  if (!writer_) return;
  try {
    WritePending();
    // The writer is tested again because WritePending may have dropped it.
    if (writer_ && !writer_->header_written) {
      // Not a single frame, and a GIF without one is no picture: leave no
      // file behind, if this recorder created it.
      writer_->discard = true;
      writer_->Close();
      writer_.reset();
      std::error_code ec;
      // Only a regular file is removed, so a device or pipe given as the path is left alone.
      if (created_file_ && std::filesystem::is_regular_file(settings_.path, ec)) {
        std::filesystem::remove(settings_.path, ec);
      }
      ReportLine(settings_.program, {"no frame was recorded: '", settings_.path, "' not written"}, messages_);
      return;
    }
  } catch (...) {
    Fail("out of memory");
  }
  if (!writer_) return;
  const std::string reason = writer_->Close();
  // Dropped before Fail, which would otherwise close it again.
  writer_.reset();
  if (!reason.empty()) {
    Fail(reason);
    return;
  }
  if (progress_shown_) ShowProgress(true);
}

void GifRecorder::EndProgressLine() {
  if (progress_shown_) ShowProgress(true);
}

void GifRecorder::ShowProgress(bool last) {
  // The carriage return rewrites the same line each time; only the last call ends it with a
  // newline.
  std::fprintf(messages_, "\r%s: recording '%s': %llu frames%s", settings_.program.c_str(), settings_.path.c_str(),
               static_cast<unsigned long long>(frames_), last ? "\n" : "");
  std::fflush(messages_);
  progress_shown_ = !last;
}

void GifRecorder::Fail(const std::string& what) noexcept {
  if (writer_) {
    writer_->Close();
    writer_.reset();
  }
  // Ends an open progress line first, so that the report starts on a line of its own.
  if (progress_shown_) std::fputc('\n', messages_);
  progress_shown_ = false;
  ReportLine(settings_.program, {"recording stopped: cannot write '", settings_.path, "': ", what}, messages_);
}

// Returns a recorder even if the file cannot be opened; the failure has then been reported and
// recording() is false.
std::unique_ptr<Recorder> MakeRecorder(RecorderSettings settings, std::FILE* messages) {
  return std::make_unique<GifRecorder>(std::move(settings), messages);
}

}  // namespace pc

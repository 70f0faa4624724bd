#include "platform/capture/recorders/webp_recorder.h"

#include <webp/encode.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace pc {
namespace {

constexpr Rect kWholeScreen{0, 0, kScreenWidth, kScreenHeight};
// A frame's duration is a 24-bit count of milliseconds.
constexpr std::uint64_t kMaxDuration = 0xFFFFFF;
// RIFF sizes are 32 bits: the recording stops well before.
constexpr std::uint64_t kMaxFileBytes = 0xFFFFFFFFull - (std::uint64_t{64} << 20);
constexpr std::size_t kRiffHeader = 12;

void Put16(std::uint8_t* at, std::uint32_t v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put24(std::uint8_t* at, std::uint32_t v) {
  Put16(at, v);
  at[2] = static_cast<std::uint8_t>(v >> 16);
}
// A chunk's four-character name, without the text's terminator.
void PutTag(std::uint8_t* at, const char (&tag)[5]) { std::copy(tag, tag + 4, at); }

void Put32(std::uint8_t* at, std::uint32_t v) {
  Put24(at, v);
  at[3] = static_cast<std::uint8_t>(v >> 24);
}
std::uint32_t Get32(const std::uint8_t* at) {
  return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 | std::uint32_t{at[3]} << 24;
}

int AppendEncoded(const std::uint8_t* data, std::size_t size, const WebPPicture* picture) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(picture->custom_ptr);
  out->insert(out->end(), data, data + size);
  return 1;
}

// Moves a rectangle's left and top edges to even pixels (frame offsets in
// the file are stored halved), keeping its right and bottom edges.
Rect EvenOrigin(Rect r) {
  const int left = r.left & ~1, top = r.top & ~1;
  return {left, top, r.width + (r.left - left), r.height + (r.top - top)};
}

}  // namespace

WebpRecorder::WebpRecorder(RecorderSettings settings, std::FILE* messages)
    : settings_(std::move(settings)),
      report_(settings_, messages),
      clock_(RecordingRate(settings_.fps)),
      scale_(ScaleFor(settings_.aspect)) {
  std::string error;
  if (!file_.Open(settings_.path, &error)) report_.CannotWrite(error);
}

WebpRecorder::~WebpRecorder() { Finish(); }

bool WebpRecorder::Write(const void* data, std::size_t size) {
  if (write_error_ != 0) return false;
  errno = 0;
  if (std::fwrite(data, 1, size, file_.file()) != size) {
    write_error_ = errno ? errno : EIO;
    return false;
  }
  written_ += size;
  return true;
}

void WebpRecorder::WriteHeader() {
  // RIFF (its size is filled in at the end), VP8X with the animation flag
  // and the canvas, ANIM with a black background and endless looping.
  std::array<std::uint8_t, kRiffHeader + 18 + 14> header{};
  std::uint8_t* p = header.data();
  PutTag(p, "RIFF");
  PutTag(p + 8, "WEBP");
  PutTag(p + 12, "VP8X");
  Put32(p + 16, 10);
  p[20] = 0x02;  // animation
  Put24(p + 24, static_cast<std::uint32_t>(kScreenWidth * scale_.x - 1));
  Put24(p + 27, static_cast<std::uint32_t>(kScreenHeight * scale_.y - 1));
  PutTag(p + 30, "ANIM");
  Put32(p + 34, 6);
  Put32(p + 38, 0xFF000000u);  // background, in B, G, R, A order: opaque black
  Put16(p + 42, 0);            // loop forever
  Write(header.data(), header.size());
}

void WebpRecorder::FrameComplete(const Surface& frame, const Palette& palette) {
  if (!recording()) return;
  const std::uint64_t duration = clock_.Next();
  if (frames_ == 0) {
    WriteHeader();
    last_ = frame;
    last_palette_ = palette;
    pending_ = true;
    pending_rect_ = kWholeScreen;
    pending_duration_ = duration;
  } else {
    // New colours change every pixel on the screen, not only the new bytes.
    const auto changed = palette != last_palette_ ? std::optional<Rect>(kWholeScreen) : ChangedRect(last_, frame);
    if (!changed) {
      if (pending_duration_ + duration > kMaxDuration) {
        WritePending();
        pending_ = true;
        pending_rect_ = {0, 0, 2, 2};
        pending_duration_ = 0;
      }
      pending_duration_ += duration;
    } else {
      // A frame that would show for no time at all (above 1000 frames a
      // second) gives way to the next one, which takes its place.
      const bool merge = pending_duration_ == 0;
      if (!merge) WritePending();
      for (int y = changed->top; y < changed->top + changed->height; ++y) {
        const std::size_t at = static_cast<std::size_t>(y * kScreenWidth + changed->left);
        std::memcpy(last_.data() + at, frame.data() + at, static_cast<std::size_t>(changed->width));
      }
      last_palette_ = palette;
      pending_rect_ = merge ? Union(pending_rect_, EvenOrigin(*changed)) : EvenOrigin(*changed);
      pending_ = true;
      pending_duration_ = duration;
    }
  }
  if (!recording()) return;
  if (write_error_ != 0) {
    Fail(std::strerror(write_error_));
    return;
  }
  std::string why;
  const bool low = report_.FrameCounted(&frames_, &why);
  if (written_ > kMaxFileBytes) {
    Stop("a WebP file holds at most 4 GB");
  } else if (low) {
    Stop(why);
  }
}

void WebpRecorder::WritePending() {
  if (!recording() || !pending_) return;
  pending_ = false;
  const Rect& r = pending_rect_;
  const int width = r.width * scale_.x, height = r.height * scale_.y;
  std::array<std::uint32_t, 256> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const Rgb6 c = last_palette_[i];
    colours[i] = 0xFF000000u | std::uint32_t{Scale6To8(c.r)} << 16 | std::uint32_t{Scale6To8(c.g)} << 8 |
                 std::uint32_t{Scale6To8(c.b)};
  }
  argb_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  std::uint32_t* out = argb_.data();
  for (int y = 0; y < r.height; ++y) {
    const std::uint8_t* src = last_.data() + (r.top + y) * kScreenWidth + r.left;
    std::uint32_t* first = out;
    for (int x = 0; x < r.width; ++x) {
      const std::uint32_t c = colours[src[x]];
      for (int i = 0; i < scale_.x; ++i) *out++ = c;
    }
    for (int i = 1; i < scale_.y; ++i, out += width) std::copy(first, first + width, out);
  }

  WebPConfig config;
  WebPPicture picture;
  if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) {
    Fail("the WebP encoder does not match its header");
    return;
  }
  config.lossless = 1;
  config.exact = 1;
  // The fastest lossless effort: the pictures use at most 256 colours,
  // which the encoder packs as a palette at any effort.
  config.method = 0;
  config.quality = 0;
  picture.use_argb = 1;
  picture.width = width;
  picture.height = height;
  picture.argb = argb_.data();
  picture.argb_stride = width;
  encoded_.clear();
  picture.writer = AppendEncoded;
  picture.custom_ptr = &encoded_;
  const bool ok = WebPEncode(&config, &picture) != 0;
  const auto code = picture.error_code;
  WebPPictureFree(&picture);
  // The encoder writes a whole file: RIFF, WEBP, and one VP8L chunk.
  if (!ok || encoded_.size() < kRiffHeader + 8 || std::memcmp(encoded_.data() + 12, "VP8L", 4) != 0) {
    Fail(code == VP8_ENC_ERROR_OUT_OF_MEMORY ? "out of memory" : "the WebP encoder failed");
    return;
  }
  const std::size_t chunk = encoded_.size() - kRiffHeader;  // VP8L header, data and padding

  std::array<std::uint8_t, 24> header{};
  PutTag(header.data(), "ANMF");
  Put32(header.data() + 4, static_cast<std::uint32_t>(16 + chunk));
  Put24(header.data() + 8, static_cast<std::uint32_t>(r.left * scale_.x / 2));
  Put24(header.data() + 11, static_cast<std::uint32_t>(r.top * scale_.y / 2));
  Put24(header.data() + 14, static_cast<std::uint32_t>(width - 1));
  Put24(header.data() + 17, static_cast<std::uint32_t>(height - 1));
  Put24(header.data() + 20, static_cast<std::uint32_t>(pending_duration_));
  header[23] = 0x02;  // no blending: the rectangle replaces what was there; no disposal
  if (Get32(encoded_.data() + 16) + 8 > chunk) {
    Fail("the WebP encoder failed");
    return;
  }
  Write(header.data(), header.size());
  Write(encoded_.data() + kRiffHeader, chunk);
}

void WebpRecorder::WriteComment(const std::string& comment) {
  if (comment.empty()) return;
  std::string text;
  for (const char c : comment) {
    if (c == '&') text += "&amp;";
    else if (c == '<') text += "&lt;";
    else if (c == '>') text += "&gt;";
    else text += c;
  }
  const std::string xmp =
      "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
      text + "</rdf:li></rdf:Alt></dc:description></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"r\"?>";
  std::vector<std::uint8_t> chunk(8 + xmp.size() + (xmp.size() & 1), 0);
  PutTag(chunk.data(), "XMP ");
  Put32(chunk.data() + 4, static_cast<std::uint32_t>(xmp.size()));
  std::copy(xmp.begin(), xmp.end(), chunk.begin() + 8);
  if (!Write(chunk.data(), chunk.size())) return;
  // VP8X's flags: animation and XMP metadata.
  const std::uint8_t flags = 0x02 | 0x04;
  errno = 0;
  if (std::fseek(file_.file(), 20, SEEK_SET) != 0 || std::fwrite(&flags, 1, 1, file_.file()) != 1) {
    write_error_ = errno ? errno : EIO;
  }
}

void WebpRecorder::Finish() noexcept {
  if (!recording()) return;
  try {
    // The last frame shows, however briefly.
    if (pending_duration_ == 0) pending_duration_ = 1;
    WritePending();
  } catch (...) {
    Fail("out of memory");
  }
  if (!recording()) return;
  if (frames_ == 0) {
    // Not a single frame, and an animation without one is no picture: what
    // the name held stays as it was.
    file_.Abandon();
    report_.NothingRecorded();
    return;
  }
  try {
    if (write_error_ == 0 && settings_.comment) WriteComment(settings_.comment());
  } catch (...) {
    Fail("out of memory");
    return;
  }
  if (write_error_ == 0) {
    std::uint8_t size[4];
    Put32(size, static_cast<std::uint32_t>(written_ - 8));
    errno = 0;
    if (std::fseek(file_.file(), 4, SEEK_SET) != 0 || std::fwrite(size, 1, 4, file_.file()) != 4) {
      write_error_ = errno ? errno : EIO;
    }
  }
  if (write_error_ != 0) {
    Fail(std::strerror(write_error_));
    return;
  }
  std::string error;
  if (!file_.Commit(&error)) {
    Fail(error);
    return;
  }
  report_.EndProgressLine(frames_);
}

void WebpRecorder::Fail(const std::string& reason) noexcept {
  file_.Abandon();
  report_.CannotWrite(reason);
}

void WebpRecorder::Stop(const std::string& why) noexcept {
  Finish();
  report_.Stopped(why, frames_);
}

}  // namespace pc

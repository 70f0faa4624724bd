#include "platform/display/terminal/kitty.h"

#include <zlib.h>

#include <string_view>

namespace pc::terminal {

void Base64(std::span<const std::uint8_t> bytes, std::string* out) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  out->reserve(out->size() + (n + 2) / 3 * 4);
  for (; i + 3 <= n; i += 3) {
    const std::uint32_t v = std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
    const char quad[4] = {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], kDigits[v & 63]};
    out->append(quad, 4);
  }
  if (i < n) {
    const std::uint32_t v = std::uint32_t{bytes[i]} << 16 | (i + 1 < n ? std::uint32_t{bytes[i + 1]} << 8 : 0u);
    const char quad[4] = {kDigits[v >> 18], kDigits[(v >> 12) & 63], i + 1 < n ? kDigits[(v >> 6) & 63] : '=', '='};
    out->append(quad, 4);
  }
}

void KittyEncoder::Encode(std::span<const std::uint8_t> frame, std::span<const Rgb> palette, int columns, int rows,
                          std::string* out) {
  if (columns <= 0 || rows <= 0) return;
  rgb_.resize(frame.size() * 3);
  std::uint8_t* p = rgb_.data();
  for (std::uint8_t i : frame) {
    const Rgb c = palette[i];
    *p++ = c.r;
    *p++ = c.g;
    *p++ = c.b;
  }
  uLongf size = compressBound(static_cast<uLong>(rgb_.size()));
  packed_.resize(size);
  // The fastest level: a plasma's runs compress well at any level, and the
  // frame must be ready in well under a frame's time.
  if (compress2(packed_.data(), &size, rgb_.data(), static_cast<uLong>(rgb_.size()), 1) != Z_OK) return;
  base64_.clear();
  Base64(std::span(packed_.data(), size), &base64_);

  std::string_view rest = base64_;
  bool first = true;
  while (first || !rest.empty()) {
    const std::string_view chunk = rest.substr(0, kChunk);
    rest.remove_prefix(chunk.size());
    out->append("\x1b_G");
    if (first) {
      // Sent and placed at once, quietly; the same image and placement
      // numbers replace the frame before.
      out->append("a=T,q=2,f=24,o=z,s=320,v=200,C=1,i=" + std::to_string(kKittyImageId) +
                  ",p=1,c=" + std::to_string(columns) + ",r=" + std::to_string(rows) + ",");
      first = false;
    }
    out->append(rest.empty() ? "m=0;" : "m=1;");
    out->append(chunk);
    out->append("\x1b\\");
  }
}

std::string KittyDelete() { return "\x1b_Ga=d,d=I,q=2,i=" + std::to_string(kKittyImageId) + "\x1b\\"; }

// A 1 x 1 image that is only checked, never kept.
std::string KittyQuery() { return "\x1b_Gi=1311,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"; }

bool KittyReplyOk(std::string_view reply) { return reply.find("\x1b_Gi=1311;OK") != std::string_view::npos; }

}  // namespace pc::terminal

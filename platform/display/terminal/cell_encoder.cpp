#include "platform/display/terminal/cell_encoder.h"

#include "platform/display/terminal/cursor_motion.h"
#include "platform/display/terminal/quantise.h"
#include "platform/display/terminal/sgr.h"

namespace pc::terminal {

namespace {

constexpr std::uint64_t kUnknown = ~std::uint64_t{0};
constexpr std::uint64_t kLowerHalf = std::uint64_t{1} << 48;

std::uint32_t Pack(Rgb c) { return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b; }

using bytes::Text;

// The worst case of one cell: a cursor move, both colours in full, a glyph.
constexpr std::size_t kMaxCellBytes = CursorMotion::kMaxBytes + 40 + 3;

}  // namespace

void CellEncoder::Reset(const Placement& placement) {
  placement_ = placement;
  shown_.assign(static_cast<std::size_t>(placement.width) * static_cast<std::size_t>(placement.height / 2), kUnknown);
  buffer_.resize(shown_.size() * kMaxCellBytes + 16);
}

// A cell as what it shows: foreground, background and glyph, in the colour
// codes of the mode.
std::uint64_t CellEncoder::CellCode(Rgb top, Rgb bottom) const {
  switch (mode_) {
    case ColourMode::kTrueColour: return Pack(top) | std::uint64_t{Pack(bottom)} << 24;
    case ColourMode::k256: return Nearest256(top) | std::uint64_t{Nearest256(bottom)} << 24;
    case ColourMode::kMono:  // never: the constructor takes the 16 colours for it
    case ColourMode::k16: {
      // The background has only the eight dark colours: a bright lower pixel
      // is drawn as the foreground of the lower half block instead.
      const std::uint8_t t = Nearest16(top), b = Nearest16(bottom);
      if (b < 8) return t | std::uint64_t{b} << 24;
      if (t < 8) return b | std::uint64_t{t} << 24 | kLowerHalf;
      return t | std::uint64_t{NearestDark16(bottom)} << 24;
    }
  }
  return 0;
}

int CellEncoder::Encode(std::span<const Rgb> pixels, std::string* out) {
  const int width = placement_.width, cell_rows = placement_.height / 2;
  char* const start = buffer_.data();
  char* p = start;
  int written = 0;
  CursorMotion cursor;
  std::uint32_t fg = ~0u, bg = ~0u;  // what the terminal has now; unknown at first
  for (int row = 0; row < cell_rows; ++row) {
    const Rgb* upper = pixels.data() + static_cast<std::size_t>(2 * row) * static_cast<std::size_t>(width);
    const Rgb* lower = upper + width;
    std::uint64_t* shown = shown_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
    for (int x = 0; x < width; ++x) {
      const std::uint64_t code = CellCode(upper[x], lower[x]);
      if (code == shown[x]) continue;
      shown[x] = code;
      ++written;
      p = cursor.To(p, placement_.top + row, placement_.left + x);

      const auto f = static_cast<std::uint32_t>(code & 0xFFFFFF);
      const auto b = static_cast<std::uint32_t>((code >> 24) & 0xFFFFFF);
      if (f != fg || b != bg) {
        p = Text(p, "\x1b[");
        bool first = true;
        if (f != fg) {
          p = sgr::Foreground(p, mode_, f);
          first = false;
        }
        if (b != bg) {
          if (!first) *p++ = ';';
          p = sgr::Background(p, mode_, b);
        }
        *p++ = 'm';
        fg = f;
        bg = b;
      }
      p = Text(p, (code & kLowerHalf) ? "\u2584" : "\u2580");
    }
  }
  if (written) p = Text(p, "\x1b[0m");
  out->append(start, p);
  return written;
}

}  // namespace pc::terminal

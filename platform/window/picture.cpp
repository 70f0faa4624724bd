/*
 * Turns the machine's screens into ARGB pixels in buffers that the caller owns. Graphics pixels
 * are looked up in a palette converted beforehand by ToArgb; text is drawn cell by cell from the
 * console font, into a buffer sized by TextPixels.
 */
#include "platform/window/picture.h"

#include <algorithm>

#include "platform/window/console_font.h"

namespace pc::window {

ArgbPalette ToArgb(const Palette& palette) {
  ArgbPalette out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const Rgb6 c = palette[i];
    out[i] = 0xFF000000u | Argb{Scale6To8(c.r)} << 16 | Argb{Scale6To8(c.g)} << 8 | Argb{Scale6To8(c.b)};
  }
  return out;
}

void DrawGraphics(const Surface& screen, const ArgbPalette& colours, std::span<Argb> out) {
  // The shorter of the two sets the count, so neither is overrun.
  const std::size_t n = std::min(out.size(), screen.size());
  for (std::size_t i = 0; i < n; ++i) out[i] = colours[screen[i]];
}

Size TextPixels(int cell_width) { return {TextScreen::kColumns * cell_width, TextScreen::kRows * 16}; }

void DrawText(const TextScreen& screen, int cell_width, Cursor cursor, std::span<Argb> out) {
  const Size size = TextPixels(cell_width);
  // A buffer too small for the whole screen is left untouched, as the loops below write unchecked.
  if (out.size() < static_cast<std::size_t>(size.w) * static_cast<std::size_t>(size.h)) return;
  constexpr int kCursorTop = 13, kCursorBottom = 14;
  for (int row = 0; row < TextScreen::kRows; ++row) {
    for (int column = 0; column < TextScreen::kColumns; ++column) {
      const auto code = static_cast<std::uint8_t>(screen.cells[row][column]);
      const Glyph& glyph = kConsoleFont[code];
      const bool joins = code >= 0xC0 && code <= 0xDF;
      const bool cursor_here = cursor.visible && cursor.row == row && cursor.column == column;
      for (int line = 0; line < 16; ++line) {
        Argb* dst = out.data() + static_cast<std::size_t>(row * 16 + line) * size.w + column * cell_width;
        const bool bar = cursor_here && line >= kCursorTop && line <= kCursorBottom;
        const unsigned bits = glyph[line];
        for (int dot = 0; dot < cell_width; ++dot) {
          // Bit 7 is the leftmost dot: 0x81 lights dots 0 and 7. In a wider cell, dot 8 repeats
          // bit 0 for codes C0 to DF, so that horizontal box lines reach the next cell.
          const bool on = dot < 8 ? (bits >> (7 - dot)) & 1u : joins && (bits & 1u);
          dst[dot] = on || bar ? kTextForeground : kTextBackground;
        }
      }
    }
  }
}

}  // namespace pc::window

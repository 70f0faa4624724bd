/*
 * Turns the machine's graphics and text screens into 32-bit pixels in memory the caller provides.
 * For graphics, ToArgb converts the palette first and DrawGraphics looks each screen byte up in
 * it; DrawText works from the font's bits instead. Nothing is kept between calls, and a buffer
 * that is too small is left untouched.
 */
#include "platform/display/shared/argb_picture.h"

#include <cstring>

#include "platform/display/shared/console_font.h"

namespace pc::display {

ArgbPalette ToArgb(const Palette& palette) {
  ArgbPalette out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const Rgb6 c = palette[i];
    // Alpha is full for every colour; components that scale to 255, 0 and 128 give 0xFFFF0080.
    out[i] = 0xFF000000u | Argb{Scale6To8(c.r)} << 16 | Argb{Scale6To8(c.g)} << 8 | Argb{Scale6To8(c.b)};
  }
  return out;
}

void DrawGraphics(const Surface& screen, const ArgbPalette& colours, std::span<std::byte> out, std::size_t pitch) {
  constexpr auto kWidth = static_cast<std::size_t>(kScreenWidth);
  constexpr auto kHeight = static_cast<std::size_t>(kScreenHeight);
  constexpr std::size_t kRow = kWidth * sizeof(Argb);
  // The last row needs no padding after it: with a pitch of 1536, 1536 * 199 + 1280 = 306944 bytes
  // are enough.
  if (pitch < kRow || out.size() < pitch * (kHeight - 1) + kRow) return;
  for (std::size_t y = 0; y < kHeight; ++y) {
    std::byte* row = out.data() + y * pitch;
    const std::uint8_t* src = screen.data() + y * kWidth;
    // Copied, not stored through an Argb pointer: the rows need not be
    // aligned for one.
    for (std::size_t x = 0; x < kWidth; ++x) std::memcpy(row + x * sizeof(Argb), &colours[src[x]], sizeof(Argb));
  }
}

Size TextPixels(int cell_width) { return {TextScreen::kColumns * cell_width, TextScreen::kRows * 16}; }

void DrawText(const TextScreen& screen, int cell_width, Cursor cursor, std::span<Argb> out) {
  const Size size = TextPixels(cell_width);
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
          // Dot 0 is bit 7 and dot 7 is bit 0. The test on dot also keeps the shift from going
          // negative in the ninth column, which repeats bit 0 for joining characters.
          const bool on = dot < 8 ? (bits >> (7 - dot)) & 1u : joins && (bits & 1u);
          dst[dot] = on || bar ? kTextForeground : kTextBackground;
        }
      }
    }
  }
}

}  // namespace pc::display

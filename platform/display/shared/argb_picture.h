// The emulated screen as 32-bit pixels (0xAARRGGBB): mode 13h through the
// palette, and the text screen drawn in the console font.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/display/shared/geometry.h"
#include "platform/pc/machine.h"

namespace pc::display {

using Argb = std::uint32_t;
using ArgbPalette = std::array<Argb, 256>;

// Light grey on black, the colours the programs write in.
inline constexpr Argb kTextForeground = 0xFFAAAAAAu;
inline constexpr Argb kTextBackground = 0xFF000000u;

// The colour registers' six bits a component, as eight.
ArgbPalette ToArgb(const Palette& palette);

// 320 x 200 pixels, row by row, each row `pitch` bytes after the one before
// (a locked texture may pad its rows). Nothing is drawn when the pitch is
// shorter than a row or `out` cannot hold 200 rows; the bytes between rows
// are left as they are.
void DrawGraphics(const Surface& screen, const ArgbPalette& colours, std::span<std::byte> out, std::size_t pitch);

// The same into rows that follow each other without a gap.
inline void DrawGraphics(const Surface& screen, const ArgbPalette& colours, std::span<Argb> out) {
  DrawGraphics(screen, colours, std::as_writable_bytes(out), static_cast<std::size_t>(kScreenWidth) * sizeof(Argb));
}

// Where the cursor is and whether it shows in this blink phase.
struct Cursor {
  int row = 0, column = 0;
  bool visible = false;
};

// The size of the text screen in pixels, for the given cell width (8 or 9).
Size TextPixels(int cell_width);

// The 80 x 25 cells, 16 lines a cell. In nine-dot cells the ninth column is
// blank, except for the line-drawing characters C0h..DFh, which extend their
// eighth dot into it so that lines join as they do on a PC. The cursor is a
// bar over the cell's two lines above the bottom one.
void DrawText(const TextScreen& screen, int cell_width, Cursor cursor, std::span<Argb> out);

}  // namespace pc::display

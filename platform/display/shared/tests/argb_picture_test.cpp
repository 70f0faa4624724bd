#include "platform/display/shared/argb_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "platform/display/shared/console_font.h"
#include "platform/pc/default_palette.h"
#include "tests/support/vga_palette.h"

namespace pc::display {
namespace {

TEST(WindowPicture, PaletteGoesFromSixBitsToEight) {
  Palette p{};
  p[1] = {63, 0, 0};
  p[2] = {0, 63, 0};
  p[3] = {0, 0, 63};
  p[4] = {21, 42, 1};
  p[255] = {63, 63, 63};
  const ArgbPalette argb = ToArgb(p);
  EXPECT_EQ(argb[0], 0xFF000000u);
  EXPECT_EQ(argb[1], 0xFFFF0000u);
  EXPECT_EQ(argb[2], 0xFF00FF00u);
  EXPECT_EQ(argb[3], 0xFF0000FFu);
  EXPECT_EQ(argb[4], 0xFF55AA04u);  // 21 -> 85, 42 -> 170, 1 -> 4
  EXPECT_EQ(argb[255], 0xFFFFFFFFu);
}

TEST(WindowPicture, GraphicsPixelsGoThroughThePalette) {
  Surface screen{};
  screen[0] = 15;
  screen[319] = 1;
  screen[320] = 40;
  screen[12345] = 7;
  screen[63680] = 99;  // the first pixel of the last row
  screen[63999] = 255;
  for (int k = 0; k < 256; ++k)
    screen[static_cast<std::size_t>(640 + k)] = static_cast<std::uint8_t>(k);  // every colour
  const ArgbPalette colours = ToArgb(DefaultPalette());
  // What each pixel must show, from the documented palette.
  const auto want = [&screen](std::size_t i) { return testing_palette::Argb(screen[i]); };
  EXPECT_EQ(want(0), 0xFFFFFFFFu);      // colour 15 is white
  EXPECT_EQ(want(319), 0xFF0000AAu);    // colour 1 dark blue
  EXPECT_EQ(want(12345), 0xFFAAAAAAu);  // colour 7 light grey

  // Rows one after the other, padded (as a locked texture may be), and
  // padded by a length that puts the rows off the alignment of a pixel.
  constexpr std::size_t kRow = 320 * sizeof(Argb);
  constexpr auto kUntouched = std::byte{0x5A};
  for (std::size_t pitch : {kRow, kRow + 64, kRow + 3}) {
    SCOPED_TRACE(pitch);
    std::vector<std::byte> out(pitch * 200, kUntouched);
    DrawGraphics(screen, colours, out, pitch);
    for (std::size_t y = 0; y < 200; ++y) {
      for (std::size_t x = 0; x < 320; ++x) {
        Argb pixel;
        std::memcpy(&pixel, out.data() + y * pitch + x * sizeof(Argb), sizeof pixel);
        ASSERT_EQ(pixel, want(y * 320 + x)) << x << "," << y;
      }
      for (std::size_t b = kRow; b < pitch; ++b) ASSERT_EQ(out[y * pitch + b], kUntouched) << b << "," << y;
    }
  }

  // The contiguous form gives the same pixels.
  std::vector<Argb> flat(64000, 0);
  DrawGraphics(screen, colours, flat);
  for (std::size_t i = 0; i < flat.size(); ++i) ASSERT_EQ(flat[i], want(i)) << i;
}

TEST(WindowPicture, GraphicsNeverWriteOutsideTheirRows) {
  Surface screen{};
  screen.fill(15);
  const ArgbPalette colours = ToArgb(DefaultPalette());
  constexpr std::size_t kRow = 320 * sizeof(Argb);
  // A pitch shorter than a row, and buffers a byte short of 200 rows: nothing
  // is drawn.
  for (auto [pitch, size] :
       {std::pair{kRow - 4, kRow * 200}, {kRow, kRow * 200 - 1}, {kRow + 8, (kRow + 8) * 199 + kRow - 1}}) {
    SCOPED_TRACE(pitch);
    std::vector<std::byte> out(size, std::byte{0});
    DrawGraphics(screen, colours, out, pitch);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::byte b) { return b == std::byte{0}; }));
  }
  // The last row needs no padding after it.
  std::vector<std::byte> exact((kRow + 8) * 199 + kRow, std::byte{0});
  DrawGraphics(screen, colours, exact, kRow + 8);
  Argb last;
  std::memcpy(&last, exact.data() + exact.size() - sizeof last, sizeof last);
  EXPECT_EQ(last, 0xFFFFFFFFu);
}

// The dots of one cell, as 0/1 rows.
std::vector<std::vector<int>> Cell(const std::vector<Argb>& px, int cell_width, int row, int column) {
  const int width = TextPixels(cell_width).w;
  std::vector<std::vector<int>> dots(16, std::vector<int>(cell_width));
  for (int line = 0; line < 16; ++line) {
    for (int dot = 0; dot < cell_width; ++dot) {
      const Argb p = px[static_cast<std::size_t>((row * 16 + line) * width + column * cell_width + dot)];
      EXPECT_TRUE(p == kTextForeground || p == kTextBackground);
      dots[line][dot] = p == kTextForeground;
    }
  }
  return dots;
}

TEST(WindowPicture, TextCellsShowTheirGlyphs) {
  TextScreen screen;
  screen.Clear();
  screen.WriteLine("Hi");
  screen.cells[24][79] = 'A';
  screen.cells[3][10] = static_cast<char>(0xC4);  // a horizontal line
  for (int cell_width : {8, 9}) {
    const Size size = TextPixels(cell_width);
    EXPECT_EQ(size, (Size{80 * cell_width, 400}));
    std::vector<Argb> px(static_cast<std::size_t>(size.w * size.h), 0);
    DrawText(screen, cell_width, Cursor{}, px);
    for (auto [row, column, code] : {std::tuple{0, 0, 'H'}, {0, 1, 'i'}, {24, 79, 'A'}, {5, 5, ' '}}) {
      const auto dots = Cell(px, cell_width, row, column);
      const Glyph& g = kConsoleFont[static_cast<std::uint8_t>(code)];
      for (int line = 0; line < 16; ++line) {
        for (int dot = 0; dot < 8; ++dot) EXPECT_EQ(dots[line][dot], (g[line] >> (7 - dot)) & 1) << code << line;
        if (cell_width == 9) {
          EXPECT_EQ(dots[line][8], 0) << code;  // letters keep the gap
        }
      }
    }
    if (cell_width == 9) {
      // Line-drawing characters run on through the ninth dot.
      const auto line = Cell(px, 9, 3, 10);
      const Glyph& g = kConsoleFont[0xC4];
      for (int l = 0; l < 16; ++l) EXPECT_EQ(line[l][8], g[l] & 1) << l;
      int lit = 0;
      for (int l = 0; l < 16; ++l) lit += line[l][8];
      EXPECT_GT(lit, 0);
    }
  }
}

TEST(WindowPicture, OnlyTheLineDrawingCharactersReachIntoTheNinthDot) {
  // C0h to DFh carry their eighth dot on; every other character, also one
  // whose eighth dot is lit, leaves the ninth blank.
  TextScreen screen;
  screen.Clear();
  for (int code = 0; code < 256; ++code) screen.cells[code / 64][code % 64] = static_cast<char>(code);
  std::vector<Argb> px(720 * 400);
  DrawText(screen, 9, Cursor{}, px);
  int joined = 0, kept_apart = 0;
  for (int code = 0; code < 256; ++code) {
    const bool joins = code >= 0xC0 && code <= 0xDF;
    const Glyph& g = kConsoleFont[code];
    const auto dots = Cell(px, 9, code / 64, code % 64);
    for (int l = 0; l < 16; ++l) {
      EXPECT_EQ(dots[l][8], joins ? (g[l] & 1) : 0) << "character " << code << " line " << l;
      if (g[l] & 1) ++(joins ? joined : kept_apart);
    }
  }
  // Both kinds are there to be told apart, at both ends of the range.
  EXPECT_GT(joined, 0);
  EXPECT_GT(kept_apart, 0);
  int edge = 0;
  for (int code : {0xC0, 0xDF}) {
    for (int l = 0; l < 16; ++l) edge += kConsoleFont[code][l] & 1;
  }
  EXPECT_GT(edge, 0);
}

TEST(WindowPicture, CursorIsABarNearTheBottomOfItsCell) {
  TextScreen screen;
  screen.Clear();
  screen.WriteLine("x");  // the cursor is now at row 1, column 0
  std::vector<Argb> on(720 * 400), off(720 * 400);
  DrawText(screen, 9, Cursor{screen.row, screen.column, true}, on);
  DrawText(screen, 9, Cursor{screen.row, screen.column, false}, off);
  ASSERT_EQ(screen.row, 1);
  const auto bar = Cell(on, 9, 1, 0), blank = Cell(off, 9, 1, 0);
  for (int line = 0; line < 16; ++line) {
    for (int dot = 0; dot < 9; ++dot) {
      EXPECT_EQ(bar[line][dot], line == 13 || line == 14) << line;
      EXPECT_EQ(blank[line][dot], 0);
    }
  }
  // Nothing else changes.
  int differing = 0;
  for (std::size_t i = 0; i < on.size(); ++i) differing += on[i] != off[i];
  EXPECT_EQ(differing, 2 * 9);
}

TEST(WindowPicture, FontHasADistinctGlyphForEveryPrintableCharacter) {
  std::set<Glyph> seen;
  for (int c = 0x21; c < 0x7F; ++c) {
    const Glyph& g = kConsoleFont[c];
    int dots = 0;
    for (auto line : g) dots += __builtin_popcount(line);
    EXPECT_GT(dots, 0) << static_cast<char>(c);
    EXPECT_TRUE(seen.insert(g).second) << static_cast<char>(c);
  }
  EXPECT_EQ(kConsoleFont[' '], Glyph{});
}

}  // namespace
}  // namespace pc::display

// The sharp mosaic's bytes, read back through a virtual terminal.
#include <gtest/gtest.h>
#include <vterm.h>

#include <map>
#include <string>

#include "drawn_frames.h"
#include "platform/display/terminal/mosaic.h"
#include "platform/display/terminal/quantise.h"
#include "tests/support/vga_palette.h"
#include "tests/support/virtual_terminal.h"

namespace pc::terminal {
namespace {

using namespace test_frames;
using Screen = testing_support::VirtualTerminal;

// What a cell of the screen shows in each part, as colours of the mode.
std::vector<Rgb> ShownParts(const VTermScreenCell& cell, MosaicPattern pattern, ColourMode mode) {
  // The encoder writes characters, so the parts are found by inverting MosaicGlyph: each bit
  // pattern is drawn once and filed under its character. This works only while no two patterns of
  // a kind share a character. A sextant cell has 6 parts, so 64 entries.
  std::map<char32_t, int> bits_of;
  const int parts = PartsAcross(pattern) * PartsDown(pattern);
  for (int b = 0; b < (1 << parts); ++b) bits_of[MosaicGlyph(pattern, static_cast<std::uint8_t>(b))] = b;
  const auto it = bits_of.find(cell.chars[0]);
  EXPECT_NE(it, bits_of.end()) << std::hex << cell.chars[0];
  // An unknown character has already failed the expectation above. Reading it as pattern 0 avoids
  // dereferencing end() and lets the caller go on.
  const int bits = it == bits_of.end() ? 0 : it->second;
  const auto colour = [&](const VTermColor& c, bool fg) -> Rgb {
    if (mode == ColourMode::kTrueColour) {
      EXPECT_TRUE(VTERM_COLOR_IS_RGB(&c));
      return {c.rgb.red, c.rgb.green, c.rgb.blue};
    }
    EXPECT_TRUE(VTERM_COLOR_IS_INDEXED(&c));
    // Bold raises a foreground index by 8: index 1 with bold is read as basic colour 9. Bold says
    // nothing about the background, so that index is taken as it is.
    if (mode == ColourMode::k16) return Basic16(c.indexed.idx + (fg && cell.attrs.bold ? 8 : 0));
    return {c.indexed.idx, 0, 0};  // the colour's number
  };
  std::vector<Rgb> out(static_cast<std::size_t>(parts));
  for (int s = 0; s < parts; ++s)
    out[static_cast<std::size_t>(s)] = ((bits >> s) & 1) ? colour(cell.fg, true) : colour(cell.bg, false);
  return out;
}

// Fits one frame, encodes it, lets the virtual terminal interpret the bytes and compares each part
// of each cell with what the fitter chose, so a wrong cursor move, character or colour shows up as
// a wrong part.
TEST(MosaicEncoder, TheScreenShowsTheFittedCellsInEveryMode) {
  const auto palette = testing_palette::EightBitColours<Rgb>();
  const auto frame = Bands(5);
  const Placement p = FitPicture(80, 24, Aspect::kCrt);
  for (auto pattern : {MosaicPattern::kSextant, MosaicPattern::kQuadrant, MosaicPattern::kHalf}) {
    for (auto mode : {ColourMode::kTrueColour, ColourMode::k256, ColourMode::k16}) {
      MosaicFitter fitter(pattern, mode, p);
      // The placement's height counts half cells, two to a row of the screen, hence the division
      // by 2 here and in the loops below.
      std::vector<MosaicCell> cells(static_cast<std::size_t>(p.width * p.height / 2));
      fitter.Fit(frame, palette, cells);
      MosaicEncoder encoder(pattern, mode);
      encoder.Reset(p);
      std::string out;
      // After Reset nothing counts as already shown, so the first Encode must write every cell.
      EXPECT_EQ(encoder.Encode(cells, &out), p.width * p.height / 2);
      Screen screen(p.rows, p.columns);
      screen.Write(out);
      const int parts = PartsAcross(pattern) * PartsDown(pattern);
      for (int cy = 0; cy < p.height / 2; ++cy) {
        for (int cx = 0; cx < p.width; ++cx) {
          const MosaicCell& want = cells[static_cast<std::size_t>(cy * p.width + cx)];
          const auto got = ShownParts(screen.Cell(p.top + cy, p.left + cx), pattern, mode);
          for (int s = 0; s < parts; ++s) {
            const Rgb expected = ((want.bits >> s) & 1) ? want.fg : want.bg;
            Rgb e = expected;
            // ShownParts gives a 256-colour cell as its palette number in the red field, so the
            // expected colour is put in the same form before comparing.
            if (mode == ColourMode::k256) e = {Nearest256(expected), 0, 0};
            ASSERT_EQ(got[static_cast<std::size_t>(s)], e) << cx << "," << cy << " part " << s;
          }
        }
      }
      // Nothing outside the picture; the colours are left as they were.
      EXPECT_EQ(screen.Cell(p.top, p.left - 1).chars[0], 0u);
      EXPECT_EQ(screen.Cell(p.top, p.left + p.width).chars[0], 0u);
      // The cursor is left just after the last cell of the bottom row, so this space lands right
      // of the picture. Had the encoder left a background colour set, the space would carry it.
      screen.Write(" ");
      const auto after = screen.Cell(p.top + p.height / 2 - 1, p.left + p.width);
      EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&after.bg));
    }
  }
}

TEST(MosaicEncoder, WritesOnlyTheCellsThatChanged) {
  const auto palette = testing_palette::EightBitColours<Rgb>();
  const Placement p = FitPicture(40, 12, Aspect::kCrt);
  const std::size_t n = static_cast<std::size_t>(p.width * p.height / 2);
  MosaicFitter fitter(MosaicPattern::kSextant, ColourMode::kTrueColour, p);
  std::vector<MosaicCell> a(n), b(n);
  fitter.Fit(Bands(1), palette, a);
  b = a;
  // The first, last and middle cells change, which covers both ends of the picture. Flipping bit 0
  // in the middle one makes it differ whatever pattern the fitter chose.
  b[0] = {{1, 2, 3}, {4, 5, 6}, 5};
  b[n - 1] = {{7, 7, 7}, {7, 7, 7}, 0};
  b[n / 2].bits = static_cast<std::uint8_t>(b[n / 2].bits ^ 1);
  MosaicEncoder encoder(MosaicPattern::kSextant, ColourMode::kTrueColour);
  encoder.Reset(p);
  Screen screen(p.rows, p.columns);
  std::string first, second, third;
  encoder.Encode(a, &first);
  screen.Write(first);
  EXPECT_EQ(encoder.Encode(b, &second), 3);
  screen.Write(second);
  // The same cells again must give no bytes at all, not even a cursor move or a colour reset.
  EXPECT_EQ(encoder.Encode(b, &third), 0);
  EXPECT_EQ(third, "");
  const auto check = [&](std::size_t i) {
    const auto got =
        ShownParts(screen.Cell(p.top + static_cast<int>(i) / p.width, p.left + static_cast<int>(i) % p.width),
                   MosaicPattern::kSextant, ColourMode::kTrueColour);
    for (int s = 0; s < 6; ++s)
      EXPECT_EQ(got[static_cast<std::size_t>(s)], ((b[i].bits >> s) & 1) ? b[i].fg : b[i].bg) << i;
  };
  // Cell 1 is the same in both sets: it shows that the update beside it, at cell 0, did not spill
  // over.
  for (std::size_t i : {std::size_t{0}, n - 1, n / 2, std::size_t{1}}) check(i);
  // Reset makes the encoder forget what it wrote, so unchanged cells are all sent again.
  encoder.Reset(p);
  std::string again;
  EXPECT_EQ(encoder.Encode(b, &again), static_cast<int>(n));
}

// Monochrome: no colour in the bytes, only reverse video; every part of a
// cell shows the terminal's own foreground (light) where its colour is
// white, its background where black, whichever of the two is fg or bg.
TEST(MosaicEncoder, MonochromeIsReverseVideoOnly) {
  const Rgb white{255, 255, 255}, black{0, 0, 0};
  struct MonoCase {
    MosaicCell cell;
    const char* what;
  };
  const MonoCase cases[] = {
      {{white, black, 0b000101}, "light parts on dark"},
      {{black, white, 0b000101}, "dark parts on light"},
      {{white, white, 0b000000}, "light"},
      {{black, black, 0b000000}, "dark"},
      {{white, white, 0b101010}, "light parts on light"},
      {{black, white, 0b111110}, "dark nearly all over"},
  };
  const int n = static_cast<int>(std::size(cases));
  Placement p;
  // One row of cells, one for each case, with a margin of one cell on every side; a height of 2 is
  // that single row.
  p.columns = n + 2;
  p.rows = 3;
  p.left = 1;
  p.top = 1;
  p.width = n;
  p.height = 2;
  std::vector<MosaicCell> cells;
  for (const auto& c : cases) cells.push_back(c.cell);
  MosaicEncoder encoder(MosaicPattern::kSextant, ColourMode::kMono);
  encoder.Reset(p);
  std::string bytes;
  EXPECT_EQ(encoder.Encode(cells, &bytes), n);
  // 38 and 48 introduce extended foreground and background colours. Colours set by other codes
  // would be caught by the default-colour checks on each cell below.
  EXPECT_EQ(bytes.find("38;"), std::string::npos);
  EXPECT_EQ(bytes.find("48;"), std::string::npos);
  Screen screen(p.rows, p.columns);
  screen.Write(bytes);
  std::map<char32_t, int> bits_of;
  for (int b = 0; b < 64; ++b) bits_of[MosaicGlyph(MosaicPattern::kSextant, static_cast<std::uint8_t>(b))] = b;
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(cases[i].what);
    const VTermScreenCell cell = screen.Cell(1, 1 + i);
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
    // The virtual terminal may report a blank cell as character 0, which is read here as a space,
    // pattern 0.
    const auto it = bits_of.find(cell.chars[0] ? cell.chars[0] : U' ');
    ASSERT_NE(it, bits_of.end()) << std::hex << cell.chars[0];
    for (int part = 0; part < 6; ++part) {
      // Reverse video swaps the two colours, so a part is light if its bit is set or the cell is
      // reversed, but not both. For black on white with bits 000101, a reversed cell with the same
      // pattern passes: part 0 is set and reversed, so dark; part 1 is clear and reversed, so
      // light. An unreversed cell with the complementary pattern would pass too.
      const bool shows_foreground = ((it->second >> part) & 1) != (cell.attrs.reverse != 0);
      const Rgb& colour = ((cases[i].cell.bits >> part) & 1) ? cases[i].cell.fg : cases[i].cell.bg;
      EXPECT_EQ(shows_foreground, colour == white) << "part " << part;
    }
  }
}

}  // namespace
}  // namespace pc::terminal

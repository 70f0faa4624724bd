// What a cell of the sharp mosaic shows: a character for every pattern, and
// the colours a terminal of 16 or 256 colours gives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "drawn_frames.h"
#include "expected_colours.h"
#include "platform/display/terminal/mosaic.h"
#include "platform/display/terminal/quantise.h"
#include "tests/support/vga_palette.h"

namespace pc::terminal {
namespace {

using namespace expected_colours;
using namespace test_frames;

TEST(MosaicGlyph, EveryPatternHasItsOwnCharacter) {
  struct Case {
    MosaicPattern pattern;
    std::uint8_t bits;
    char32_t glyph;
  };
  const Case cases[] = {
      {MosaicPattern::kSextant, 0, U' '},           {MosaicPattern::kSextant, 1, U'\U0001FB00'},
      {MosaicPattern::kSextant, 2, U'\U0001FB01'},  {MosaicPattern::kSextant, 3, U'\U0001FB02'},
      {MosaicPattern::kSextant, 20, U'\U0001FB13'}, {MosaicPattern::kSextant, 21, U'\u258C'},
      {MosaicPattern::kSextant, 22, U'\U0001FB14'}, {MosaicPattern::kSextant, 41, U'\U0001FB27'},
      {MosaicPattern::kSextant, 42, U'\u2590'},     {MosaicPattern::kSextant, 43, U'\U0001FB28'},
      {MosaicPattern::kSextant, 62, U'\U0001FB3B'}, {MosaicPattern::kSextant, 63, U'\u2588'},
      {MosaicPattern::kQuadrant, 1, U'\u2598'},     {MosaicPattern::kQuadrant, 6, U'\u259E'},
      {MosaicPattern::kQuadrant, 9, U'\u259A'},     {MosaicPattern::kQuadrant, 14, U'\u259F'},
      {MosaicPattern::kQuadrant, 12, U'\u2584'},    {MosaicPattern::kHalf, 1, U'\u2580'},
      {MosaicPattern::kHalf, 2, U'\u2584'},         {MosaicPattern::kHalf, 3, U'\u2588'},
  };
  for (const auto& c : cases) EXPECT_EQ(MosaicGlyph(c.pattern, c.bits), c.glyph) << int(c.bits);
  for (auto pattern : {MosaicPattern::kSextant, MosaicPattern::kQuadrant, MosaicPattern::kHalf}) {
    const int patterns = 1 << (PartsAcross(pattern) * PartsDown(pattern));
    std::set<char32_t> glyphs;
    for (int b = 0; b < patterns; ++b) glyphs.insert(MosaicGlyph(pattern, static_cast<std::uint8_t>(b)));
    EXPECT_EQ(static_cast<int>(glyphs.size()), patterns);
  }
}

// Whether d is one of the dark eight nearest to c.
bool NearestDark(Rgb c, Rgb d) {
  int best = SquaredDistance(c, kBasic16[0]), index = -1;
  for (int i = 0; i < 8; ++i) {
    best = std::min(best, SquaredDistance(c, kBasic16[i]));
    if (kBasic16[i] == d) index = i;
  }
  return index >= 0 && SquaredDistance(c, d) == best;
}

TEST(MosaicFitter, SixteenColoursKeepThePictureWithADarkBackground) {
  // The default palette's first 16 are the basic colours: dark and bright
  // pairs, drawn bright on dark and dark on bright.
  const auto palette = testing_palette::EightBitColours<Rgb>();
  for (auto pattern : {MosaicPattern::kSextant, MosaicPattern::kQuadrant, MosaicPattern::kHalf}) {
    Drawn d = PatternFrame(pattern, 32, 25, 3);
    for (auto* v : {&d.frame, &d.fg, &d.bg}) {
      for (auto& i : *v) i = static_cast<std::uint8_t>(i % 16);
    }
    const Placement place{32, 25, 0, 0, 32, 50};
    MosaicFitter fitter(pattern, ColourMode::k16, place);
    std::vector<MosaicCell> cells(32 * 25);
    fitter.Fit(d.frame, palette, cells);
    const int parts = PartsAcross(pattern) * PartsDown(pattern);
    int bright_on_dark = 0, both_bright = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const Rgb fg = ShownColour(ColourMode::k16, palette[d.fg[i]]);
      const Rgb bg = ShownColour(ColourMode::k16, palette[d.bg[i]]);
      if (fg == bg) continue;
      const bool fg_bright = Nearest16(fg) >= 8, bg_bright = Nearest16(bg) >= 8;
      ASSERT_LT(Nearest16(cells[i].bg), 8) << i;
      if (fg_bright && bg_bright) {
        // One of them cannot be shown: its parts take the dark colour
        // nearest to it, the other's parts keep theirs.
        for (int s = 0; s < parts; ++s) {
          const Rgb want = ((d.bits[i] >> s) & 1) ? fg : bg;
          const Rgb got = ((cells[i].bits >> s) & 1) ? cells[i].fg : cells[i].bg;
          ASSERT_TRUE(got == want || NearestDark(want, got)) << "cell " << i << " part " << s;
        }
        ++both_bright;
        continue;
      }
      bright_on_dark += fg_bright != bg_bright;
      for (int s = 0; s < parts; ++s) {
        const Rgb want = ((d.bits[i] >> s) & 1) ? fg : bg;
        const Rgb got = ((cells[i].bits >> s) & 1) ? cells[i].fg : cells[i].bg;
        ASSERT_EQ(got, want) << "cell " << i << " part " << s;
      }
    }
    EXPECT_GT(bright_on_dark, 100);
    EXPECT_GT(both_bright, 20);
  }
}

// The colours a terminal shows: the entries of its 256-colour palette
// (xterm's cube and greys) and the 16 basic colours, written out in
// expected_colours.h.
TEST(ShownColour, IsTheColourOfTheEntryTheTerminalIsGiven) {
  std::vector<Rgb> colours = testing_palette::EightBitColours<Rgb>();
  for (int v = 0; v < 256; ++v) colours.push_back({std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)});
  std::mt19937 rng(4);
  for (int n = 0; n < 2000; ++n) colours.push_back({std::uint8_t(rng()), std::uint8_t(rng()), std::uint8_t(rng())});
  for (const Rgb& c : colours) {
    EXPECT_EQ(ShownColour(ColourMode::kTrueColour, c), c);
    EXPECT_EQ(ShownColour(ColourMode::k256, c), Xterm256(Nearest256(c)))
        << int{c.r} << "," << int{c.g} << "," << int{c.b};
    EXPECT_EQ(ShownColour(ColourMode::k16, c), kBasic16[Nearest16(c)])
        << int{c.r} << "," << int{c.g} << "," << int{c.b};
  }
}

}  // namespace
}  // namespace pc::terminal

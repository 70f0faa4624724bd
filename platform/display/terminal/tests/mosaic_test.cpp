// The sharp mosaic: the fit of two colours and a pattern to each cell, and its
// bytes read back through a virtual terminal.
#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>

#include "tests/support/vga_palette.h"
#include "platform/display/terminal/mosaic.h"
#include "platform/display/terminal/quantise.h"

namespace pc::terminal {
namespace {

// The table pins single glyphs down by code point; the loop after it looks at the whole range of
// bits and proves that no two patterns share a glyph. ShownParts depends on the second half,
// because it turns a character on the screen back into its bits.
TEST(MosaicGlyph, EveryPatternHasItsOwnCharacter) {
  struct Case {
    MosaicPattern pattern;
    std::uint8_t bits;
    char32_t glyph;
  };
  // Bits count the parts from the top left, row by row. Sextants 21 (1 + 4 + 16, the left column),
  // 42 (the right column) and 63 have older block characters, so the run from U+1FB00 skips them:
  // 20 is 0x1FB00 + 19, 22 is 0x1FB00 + 20, and 43 is 0x1FB00 + 40. The rows on both sides of each
  // gap catch an offset that is wrong by one.
  const Case cases[] = {
      {MosaicPattern::kSextant, 0, U' '},        {MosaicPattern::kSextant, 1, U'\U0001FB00'},
      {MosaicPattern::kSextant, 2, U'\U0001FB01'}, {MosaicPattern::kSextant, 3, U'\U0001FB02'},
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
    // A glyph given to two patterns would leave the set smaller than 64, 16 or 4.
    EXPECT_EQ(static_cast<int>(glyphs.size()), patterns);
  }
}

// A palette of well-separated colours, every one its own.
std::vector<Rgb> SpreadPalette() {
  std::vector<Rgb> p(256);
  for (int i = 0; i < 256; ++i) {
    // 37 is odd, so i * 37 modulo 256 takes a different value for each i, and the red component
    // alone keeps the entries apart. The tests compare colours and not indices, so two equal
    // entries would hide a wrong choice.
    p[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>((i * 37) % 256), static_cast<std::uint8_t>((i * 91) % 256),
                                      static_cast<std::uint8_t>((i * 53 + 17) % 256)};
  }
  return p;
}

// A frame together with the answer it was drawn from. The frame has one palette index per pixel;
// the other vectors run over the cells row by row, so cell (cx, cy) is at cy * columns + cx, as in
// the fitter's output.
struct Drawn {
  std::vector<std::uint8_t> frame;
  std::vector<std::uint8_t> fg, bg, bits;  // per cell: palette indices and the pattern drawn
};

// A frame of cells, each in two palette colours and a random pattern of
// parts; a pixel belongs to the part its centre lies in.
Drawn PatternFrame(MosaicPattern pattern, int columns, int rows, unsigned seed) {
  // The fixed seed gives the same frame on every run, so a failing cell number can be looked up
  // again.
  std::mt19937 rng(seed);
  const int across = PartsAcross(pattern), down = PartsDown(pattern);
  const int patterns = 1 << (across * down);
  Drawn d;
  d.frame.resize(kScreenBytes);
  const std::size_t cells = static_cast<std::size_t>(columns * rows);
  d.fg.resize(cells);
  d.bg.resize(cells);
  d.bits.resize(cells);
  for (std::size_t i = 0; i < cells; ++i) {
    d.fg[i] = static_cast<std::uint8_t>(rng());
    // Drawn again until it differs from the foreground: in a cell of one colour the pattern could
    // not be seen or checked.
    do d.bg[i] = static_cast<std::uint8_t>(rng());
    while (d.bg[i] == d.fg[i]);
    // Gives 1 to patterns - 2, which leaves out the empty and the full pattern, so both colours
    // are assigned to parts of the cell. For half blocks that leaves 1 and 2.
    d.bits[i] = static_cast<std::uint8_t>(1 + rng() % static_cast<unsigned>(patterns - 2));
  }
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      // Expects columns to divide the screen's width and rows its height, as in the calls here.
      // Then a pixel's corner and its centre lie in the same cell, and px and py stay within the
      // pattern.
      const int cx = x * columns / kScreenWidth, cy = y * rows / kScreenHeight;
      // The centre x + 1/2 is kept in whole numbers by doubling. With 32 columns of sextants, x =
      // 14 is in cell 1 and 29 * 64 / 640 gives part 2 of the line, so px = 0; x = 15 gives part
      // 3, so px = 1.
      const int px = (2 * x + 1) * columns * across / (2 * kScreenWidth) - cx * across;
      // With 10 rows of sextants the first edge lies at 6.67: row 6, with its centre at 6.5, gives
      // 13 * 30 / 400 = 0, and row 7 gives 15 * 30 / 400 = 1.
      const int py = (2 * y + 1) * rows * down / (2 * kScreenHeight) - cy * down;
      const std::size_t c = static_cast<std::size_t>(cy * columns + cx);
      const bool on = (d.bits[c] >> (py * across + px)) & 1;
      d.frame[static_cast<std::size_t>(y * kScreenWidth + x)] = on ? d.fg[c] : d.bg[c];
    }
  }
  return d;
}

TEST(MosaicFitter, FindsTheTwoColoursAndThePatternOfEveryCell) {
  const auto palette = SpreadPalette();
  struct Case {
    MosaicPattern pattern;
    int columns, rows;
  };
  // Cells of 10 x 20 pixels: sextant parts of 5 x 6.67 pixels, where a pixel
  // row across a part's edge is shared.
  const Case cases[] = {{MosaicPattern::kSextant, 32, 10},
                        {MosaicPattern::kSextant, 64, 25},
                        {MosaicPattern::kQuadrant, 32, 25},
                        {MosaicPattern::kQuadrant, 80, 20},
                        {MosaicPattern::kHalf, 64, 50}};
  for (const auto& c : cases) {
    const Drawn d = PatternFrame(c.pattern, c.columns, c.rows, 7);
    // The placement's height counts half cells, two to a terminal row, hence 2 * rows. It is
    // written by hand rather than taken from FitPicture so that the picture fills the grid exactly
    // and the fitter's cells match the drawn ones.
    const Placement place{c.columns, c.rows, 0, 0, c.columns, 2 * c.rows};
    MosaicFitter fitter(c.pattern, ColourMode::kTrueColour, place);
    std::vector<MosaicCell> cells(static_cast<std::size_t>(c.columns * c.rows));
    fitter.Fit(d.frame, palette, cells);
    const int parts = PartsAcross(c.pattern) * PartsDown(c.pattern);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      for (int s = 0; s < parts; ++s) {
        // Compared by what each part shows, not field by field: the two colours exchanged with all
        // the bits inverted are the same picture, and the fitter may return either.
        const Rgb want = ((d.bits[i] >> s) & 1) ? palette[d.fg[i]] : palette[d.bg[i]];
        const Rgb got = ((cells[i].bits >> s) & 1) ? cells[i].fg : cells[i].bg;
        ASSERT_EQ(got, want) << "cell " << i << " part " << s;
      }
      ASSERT_NE(cells[i].fg, cells[i].bg) << i;
    }
  }
}

// Declared ahead because the next test uses it before its definition.
std::set<std::uint32_t> ColoursUnder(const std::vector<std::uint8_t>& frame, const std::vector<Rgb>& palette,
                                     ColourMode mode, const Placement& p, int cx, int cy);

TEST(MosaicFitter, AColourCoveringMostOfACellOfManyColoursIsOneOfItsTwo) {
  // Every cell: one colour over 60 % of its pixels, the rest in twelve
  // others scattered among them, so that the cell holds more colours than
  // the fitter tries. The cells' own colours lie near the middle grey and the
  // twelve far out around it on every side, so that every part's mean stays
  // nearest to the cell's own colour.
  std::vector<Rgb> palette(256);
  for (int i = 0; i < 64; ++i) {
    palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(108 + (i * 7) % 40),
                                            static_cast<std::uint8_t>(108 + (i * 13) % 40),
                                            static_cast<std::uint8_t>(108 + (i * 29) % 40)};
  }
  const Rgb around[12] = {{228, 128, 128}, {28, 128, 128}, {128, 228, 128}, {128, 28, 128},
                          {128, 128, 228}, {128, 128, 28}, {200, 200, 56},  {56, 56, 200},
                          {200, 56, 200},  {56, 200, 56},  {56, 200, 200},  {200, 56, 56}};
  for (int k = 0; k < 12; ++k) palette[static_cast<std::size_t>(200 + k)] = around[k];
  for (auto pattern : {MosaicPattern::kSextant, MosaicPattern::kQuadrant, MosaicPattern::kHalf}) {
    SCOPED_TRACE(static_cast<int>(pattern));
    const int columns = 32, rows = 10;  // cells of 10 x 20 pixels
    std::mt19937 rng(11);
    std::vector<std::uint8_t> own_index(static_cast<std::size_t>(columns * rows));
    // Indices 0 to 63 pick from the greyish group, so a cell's own colour cannot be one of the
    // twelve at 200 to 211.
    for (auto& c : own_index) c = static_cast<std::uint8_t>(rng() % 64);
    std::vector<std::uint8_t> frame(kScreenBytes);
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        // One roll decides both things: below 60 the pixel takes the cell's own colour, otherwise
        // the same number picks the stray one. A roll of 75 gives 75 % 12 = 3, entry 203.
        const unsigned roll = rng() % 100;
        frame[static_cast<std::size_t>(y * kScreenWidth + x)] =
            roll < 60 ? own_index[static_cast<std::size_t>((y / 20) * columns + x / 10)]
                      : static_cast<std::uint8_t>(200 + roll % 12);
      }
    }
    const Placement place{columns, rows, 0, 0, columns, 2 * rows};
    MosaicFitter fitter(pattern, ColourMode::kTrueColour, place);
    std::vector<MosaicCell> cells(static_cast<std::size_t>(columns * rows));
    fitter.Fit(frame, palette, cells);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const auto under = ColoursUnder(frame, palette, ColourMode::kTrueColour, place, static_cast<int>(i) % columns,
                                      static_cast<int>(i) / columns);
      // Checks the test's own premise: with no more colours than kCandidates, the fitter would not
      // have to leave any out and the case would prove nothing.
      ASSERT_GT(under.size(), static_cast<std::size_t>(MosaicFitter::kCandidates)) << "cell " << i;
      const Rgb own = palette[own_index[i]];
      // With bits 0 no part shows the foreground, so finding the colour there does not count.
      ASSERT_TRUE(cells[i].bg == own || (cells[i].bits != 0 && cells[i].fg == own)) << "cell " << i;
    }
  }
}

// The 16 basic colours in the order of their SGR numbers.
constexpr Rgb kBasic16[16] = {{0, 0, 0},     {170, 0, 0},    {0, 170, 0},    {170, 85, 0},
                              {0, 0, 170},   {170, 0, 170},  {0, 170, 170},  {170, 170, 170},
                              {85, 85, 85},  {255, 85, 85},  {85, 255, 85},  {255, 255, 85},
                              {85, 85, 255}, {255, 85, 255}, {85, 255, 255}, {255, 255, 255}};

// For eight-bit components the largest result is 3 * 255 * 255 = 195075, well within an int.
int SquaredDistance(Rgb a, Rgb b) {
  return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
}

// Whether d is one of the dark eight nearest to c.
bool NearestDark(Rgb c, Rgb d) {
  // The index only records that d is one of the eight; the verdict compares distances, so any of
  // several equally near colours is accepted. {85, 85, 255} is 21675 away from {0, 0, 170}, {170,
  // 0, 170}, {0, 170, 170} and {170, 170, 170} alike, and the fitter may take any of them.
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
      // The frame and the recorded indices are reduced in the same way, so the record still
      // describes the frame. Two indices that differed can now be equal, such as 3 and 19; those
      // cells are passed over below.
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
      // Nearest16 numbers the colours as kBasic16 does: 0 to 7 dark, 8 to 15 bright.
      const bool fg_bright = Nearest16(fg) >= 8, bg_bright = Nearest16(bg) >= 8;
      // With one bright and one dark colour this forces the bright one into the foreground. A
      // quadrant cell drawn dark on bright with bits 5 has to come back bright on dark with bits
      // 10 to pass the comparison of parts below.
      ASSERT_LT(Nearest16(cells[i].bg), 8) << i;
      if (fg_bright && bg_bright) {
        // One of them cannot be shown: its parts take the dark colour
        // nearest to it, the other's parts keep theirs.
        for (int s = 0; s < parts; ++s) {
          const Rgb want = ((d.bits[i] >> s) & 1) ? fg : bg;
          const Rgb got = ((cells[i].bits >> s) & 1) ? cells[i].fg : cells[i].bg;
          // Both results are allowed for each part because the test does not prescribe which of
          // the two bright colours gives way.
          ASSERT_TRUE(got == want || NearestDark(want, got)) << "cell " << i << " part " << s;
        }
        ++both_bright;
        continue;
      }
      // Counts cells with exactly one bright colour, whichever way round they were drawn. Cells
      // with two dark colours also reach the exact comparison but are not counted.
      bright_on_dark += fg_bright != bg_bright;
      for (int s = 0; s < parts; ++s) {
        const Rgb want = ((d.bits[i] >> s) & 1) ? fg : bg;
        const Rgb got = ((cells[i].bits >> s) & 1) ? cells[i].fg : cells[i].bg;
        ASSERT_EQ(got, want) << "cell " << i << " part " << s;
      }
    }
    // The two counts make sure that both kinds of cell came up among the 800, so that neither
    // branch passes by not being run.
    EXPECT_GT(bright_on_dark, 100);
    EXPECT_GT(both_bright, 20);
  }
}

// The colours a terminal shows: the entries of its 256-colour palette
// (xterm's cube and greys) and the 16 basic colours, written out here.
Rgb Xterm256(int index) {
  // Takes indices from 16 up, since the first 16 entries are not in this table. Index 110 is 94
  // within the cube: 94 / 36 = 2, 94 / 6 % 6 = 3 and 94 % 6 = 4, which gives {135, 175, 215}.
  // Index 244 is a grey of 8 + 10 * 12 = 128.
  static constexpr std::uint8_t kLevels[6] = {0, 95, 135, 175, 215, 255};
  if (index >= 232) {
    const auto v = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {v, v, v};
  }
  const int i = index - 16;
  return {kLevels[i / 36], kLevels[(i / 6) % 6], kLevels[i % 6]};
}

// The fitter chooses by the colours ShownColour gives, while the terminal is sent an entry's
// number. If the two disagreed, cells would be fitted to colours that never appear, so the result
// is held against tables written out separately.
TEST(ShownColour, IsTheColourOfTheEntryTheTerminalIsGiven) {
  std::vector<Rgb> colours = testing_palette::EightBitColours<Rgb>();
  // All the greys are included because there the cube's own greys and the grey ramp lie close
  // together.
  for (int v = 0; v < 256; ++v) colours.push_back({std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)});
  std::mt19937 rng(4);
  // A braced list is evaluated from left to right, so the components come from the generator in a
  // fixed order and the colours are the same on every run.
  for (int n = 0; n < 2000; ++n) colours.push_back({std::uint8_t(rng()), std::uint8_t(rng()), std::uint8_t(rng())});
  for (const Rgb& c : colours) {
    EXPECT_EQ(ShownColour(ColourMode::kTrueColour, c), c);
    EXPECT_EQ(ShownColour(ColourMode::k256, c), Xterm256(Nearest256(c)))
        << int{c.r} << "," << int{c.g} << "," << int{c.b};
    EXPECT_EQ(ShownColour(ColourMode::k16, c), kBasic16[Nearest16(c)]) << int{c.r} << "," << int{c.g} << "," << int{c.b};
  }
}

// Where a cell is narrower or shorter than a pixel, each of its parts shows
// the pixel that covers most of it: every pixel under a cell, also in part,
// is one of its colours.
TEST(MosaicFitter, CellsSmallerThanAPixelShowThePixelsUnderTheirParts) {
  const auto palette = SpreadPalette();
  const Placement p = FitPicture(600, 250, Aspect::kCrt);
  // These two make sure that the terminal is large enough for cells finer than a pixel both ways;
  // otherwise the reasoning about parts below would not hold.
  ASSERT_GT(p.width, kScreenWidth);
  ASSERT_GT(p.height / 2, kScreenHeight);
  for (bool across : {true, false}) {
    SCOPED_TRACE(across ? "stripes across" : "stripes down");
    // Stripes one pixel wide, each of its own colour.
    std::vector<std::uint8_t> frame(kScreenBytes);
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        // The index wraps at 256, so column 300 has entry 44. Neighbouring stripes still differ,
        // which is what the test needs.
        frame[static_cast<std::size_t>(y * kScreenWidth + x)] = static_cast<std::uint8_t>(across ? x : y);
      }
    }
    for (auto pattern : {MosaicPattern::kSextant, MosaicPattern::kQuadrant, MosaicPattern::kHalf}) {
      SCOPED_TRACE(static_cast<int>(pattern));
      MosaicFitter fitter(pattern, ColourMode::kTrueColour, p);
      const int rows = p.height / 2;
      std::vector<MosaicCell> cells(static_cast<std::size_t>(p.width * rows));
      fitter.Fit(frame, palette, cells);
      const int parts_across = PartsAcross(pattern), parts_down = PartsDown(pattern);
      // The parts along the stripes' direction of change, in pixels.
      const int parts = across ? p.width * parts_across : rows * parts_down;
      const int pixels = across ? kScreenWidth : kScreenHeight;
      int checked = 0;
      for (int part = 0; part < parts; ++part) {
        // A part's extent in pixels. There are more parts than pixels, so a part is narrower than
        // one pixel and touches two at most: the one it begins in and the next.
        const double from = double(part) * pixels / parts, to = double(part + 1) * pixels / parts;
        const int pixel = static_cast<int>(from);
        // Only the parts of which one pixel covers at least 60 %.
        int main_pixel = -1;
        // The two conditions cannot both hold, as each asks for 60 % of the same part. A part from
        // 2.8 to 3.4 has 0.2 of its 0.6 in pixel 2 and 0.4 in pixel 3, so pixel 3 is the main one.
        if (std::min(to, pixel + 1.0) - from >= 0.6 * (to - from)) main_pixel = pixel;
        if (to - (pixel + 1.0) >= 0.6 * (to - from)) main_pixel = pixel + 1;
        // A part divided more evenly has no clear owner and is left out.
        if (main_pixel < 0 || main_pixel >= pixels) continue;
        const int cell_index = part / (across ? parts_across : parts_down), within = part % (across ? parts_across : parts_down);
        // One line of cells through the middle is enough.
        const int cx = across ? cell_index : p.width / 2, cy = across ? rows / 2 : cell_index;
        const MosaicCell& cell = cells[static_cast<std::size_t>(cy * p.width + cx)];
        for (int other = 0; other < (across ? parts_down : parts_across); ++other) {
          // Runs over the parts that lie on the same stripe: one column of the cell for stripes
          // across, one row for stripes down. In a sextant cell with stripes down, within = 1
          // gives bits 2 and 3.
          const int bit = across ? other * parts_across + within : within * parts_across + other;
          const Rgb shown = ((cell.bits >> bit) & 1) ? cell.fg : cell.bg;
          // The cast wraps the pixel number just as the frame's indices were wrapped.
          ASSERT_EQ(shown, palette[static_cast<std::uint8_t>(main_pixel)]) << "part " << part << " of cell " << cx << "," << cy;
        }
        ++checked;
      }
      // Keeps the 60 % rule from skipping so much that the test loses its meaning.
      EXPECT_GT(checked, parts / 2);
    }
  }
}

// A plasma-like frame of narrow bands in the default palette.
std::vector<std::uint8_t> Bands(int t, double steps = 20) {
  std::vector<std::uint8_t> f(kScreenBytes);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      // The sum of three sines lies between -3 and 3, so the index runs from 32 to 32 + 6 * steps:
      // up to 152 by default and up to 50 with 3 steps. Steps above 37 could go past 255 and no
      // longer fit the byte. A different t moves the bands.
      const double v = std::sin((x + t) / 9.0) + std::sin((y - t) / 5.0) + std::sin((x + y + t) / 17.0);
      f[static_cast<std::size_t>(y * kScreenWidth + x)] = static_cast<std::uint8_t>(32 + (v + 3) * steps);
    }
  }
  return f;
}

// The palette colours under a cell, as the terminal shows them.
std::set<std::uint32_t> ColoursUnder(const std::vector<std::uint8_t>& frame, const std::vector<Rgb>& palette,
                                     ColourMode mode, const Placement& p, int cx, int cy) {
  std::set<std::uint32_t> s;
  // cx and cy count from the picture's corner, not the terminal's.
  const int rows = p.height / 2;
  // The start is rounded down and the end up, so pixels only partly under the cell are included.
  // In a picture 7 cells wide, cell 1 covers 45.7 to 91.4, which gives x0 = 45 and x1 = 92. For
  // the last cell the end is exactly the screen's width.
  const int x0 = cx * kScreenWidth / p.width, x1 = std::max(x0 + 1, ((cx + 1) * kScreenWidth + p.width - 1) / p.width);
  const int y0 = cy * kScreenHeight / rows, y1 = std::max(y0 + 1, ((cy + 1) * kScreenHeight + rows - 1) / rows);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const Rgb c = ShownColour(mode, palette[frame[static_cast<std::size_t>(y * kScreenWidth + x)]]);
      // Keyed by the colour shown and not by the index, so palette entries that the mode shows
      // alike count once.
      s.insert(std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b);
    }
  }
  return s;
}

// Must pack the components in the same order as ColoursUnder, since the keys are looked up in its
// sets.
std::uint32_t Key(Rgb c) { return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b; }

TEST(MosaicFitter, ColoursAreTheFramesOwnFromUnderTheCell) {
  const auto palette = testing_palette::EightBitColours<Rgb>();
  const auto frame = Bands(3);
  for (auto mode : {ColourMode::kTrueColour, ColourMode::k256, ColourMode::k16}) {
    // The sizes range from cells many pixels wide to cells about the size of a pixel, where the
    // rounding at a cell's edges matters most.
    for (auto [columns, rows] : {std::pair{80, 24}, {200, 60}, {400, 120}, {7, 3}}) {
      const Placement p = FitPicture(columns, rows, Aspect::kCrt);
      MosaicFitter fitter(MosaicPattern::kSextant, mode, p);
      std::vector<MosaicCell> cells(static_cast<std::size_t>(p.width * p.height / 2));
      fitter.Fit(frame, palette, cells);
      int two_coloured = 0;
      for (int cy = 0; cy < p.height / 2; ++cy) {
        for (int cx = 0; cx < p.width; ++cx) {
          const MosaicCell& cell = cells[static_cast<std::size_t>(cy * p.width + cx)];
          const auto under = ColoursUnder(frame, palette, mode, p, cx, cy);
          if (cell.bits) {
            ++two_coloured;
            ASSERT_TRUE(under.count(Key(cell.fg))) << cx << "," << cy;
          } else {
            // A cell without a pattern has to hold its one colour in both fields.
            EXPECT_EQ(cell.fg, cell.bg);
          }
          if (mode == ColourMode::k16) {
            // The background has only the dark eight.
            ASSERT_LT(Nearest16(cell.bg), 8) << cx << "," << cy;
          } else {
            ASSERT_TRUE(under.count(Key(cell.bg))) << cx << "," << cy;
          }
        }
      }
      if (p.width >= 80) {
        // There are width * height / 2 cells, so this asks for more than a quarter of them to have
        // a pattern. A fitter that gave plain cells only would otherwise pass the checks above.
        EXPECT_GT(two_coloured, p.width * p.height / 8) << columns << "x" << rows;
      }
    }
  }
}

TEST(MosaicFitter, CellsOfEveryColourInTinyTerminals) {
  // Noise in all 256 colours: two cells of 160 x 200 pixels each hold them all.
  const auto palette = SpreadPalette();
  std::vector<std::uint8_t> noise(kScreenBytes);
  std::mt19937 rng(9);
  for (auto& i : noise) i = static_cast<std::uint8_t>(rng());
  for (auto pattern : {MosaicPattern::kSextant, MosaicPattern::kQuadrant, MosaicPattern::kHalf}) {
    const Placement p = FitPicture(2, 1, Aspect::kCrt);
    // The vector below has room for exactly two cells.
    ASSERT_EQ(p.width * p.height / 2, 2);
    MosaicFitter fitter(pattern, ColourMode::kTrueColour, p);
    std::vector<MosaicCell> cells(2);
    fitter.Fit(noise, palette, cells);
    for (const auto& cell : cells) {
      // The fitted colours have to be palette entries even here, where a part's mean over noise
      // would be a mixed grey.
      EXPECT_NE(std::find(palette.begin(), palette.end(), cell.fg), palette.end());
      EXPECT_NE(std::find(palette.begin(), palette.end(), cell.bg), palette.end());
    }
  }
}

// The squared error of the mosaic against the frame scaled exactly to the
// mosaic's parts.
double PartError(const std::vector<Rgb>& exact, const std::vector<MosaicCell>& cells, int columns, int across,
                 int down) {
  double error = 0;
  // The exact picture has one entry per part, row by row. With quadrants, part (5, 3) belongs to
  // the cell in column 2, row 1, and to its bit (3 % 2) * 2 + 5 % 2 = 3.
  const int width = columns * across;
  for (std::size_t i = 0; i < exact.size(); ++i) {
    const int x = static_cast<int>(i) % width, y = static_cast<int>(i) / width;
    const MosaicCell& cell = cells[static_cast<std::size_t>((y / down) * columns + x / across)];
    const bool on = (cell.bits >> ((y % down) * across + x % across)) & 1;
    const Rgb c = on ? cell.fg : cell.bg;
    const Rgb e = exact[i];
    error += (c.r - e.r) * (c.r - e.r) + (c.g - e.g) * (c.g - e.g) + (c.b - e.b) * (c.b - e.b);
  }
  return error;
}

TEST(MosaicFitter, NoOtherPairOfTheCellsColoursFitsBetter) {
  // Against every pair of the colours under each cell, tried in full.
  const auto palette = testing_palette::EightBitColours<Rgb>();
  const auto frame = Bands(11, 3);  // few colours to a cell, to try every pair
  const Placement p = FitPicture(40, 12, Aspect::kCrt);
  MosaicFitter fitter(MosaicPattern::kQuadrant, ColourMode::kTrueColour, p);
  std::vector<MosaicCell> cells(static_cast<std::size_t>(p.width * p.height / 2));
  fitter.Fit(frame, palette, cells);
  // Quadrants are two across and two down. The placement's height already counts two to a terminal
  // row, so only the width is doubled.
  Resampler parts(kScreenWidth, kScreenHeight, p.width * 2, p.height);
  std::vector<Rgb> exact(static_cast<std::size_t>(p.width * 2 * p.height));
  parts.Run(frame, palette, exact);
  const double fitted = PartError(exact, cells, p.width, 2, 2);
  // Each cell alone: change only it, to each pair of its colours.
  auto other = cells;
  int beaten = 0, tried = 0;
  for (int cy = 0; cy < p.height / 2; ++cy) {
    for (int cx = 0; cx < p.width; ++cx) {
      const auto under = ColoursUnder(frame, palette, ColourMode::kTrueColour, p, cx, cy);
      // Beyond kCandidates colours the fitter does not try them all, so a better pair could exist
      // there without breaking its promise.
      if (under.size() > MosaicFitter::kCandidates) continue;
      MosaicCell& cell = other[static_cast<std::size_t>(cy * p.width + cx)];
      const MosaicCell kept = cell;
      // Takes the pairs in both orders, and a colour with itself, under all 16 patterns: four
      // colours make 4 * 4 * 16 = 256 tries.
      for (auto a : under) {
        for (auto b : under) {
          for (int bits = 0; bits < 16; ++bits) {
            cell = {{std::uint8_t(a >> 16), std::uint8_t(a >> 8), std::uint8_t(a)},
                    {std::uint8_t(b >> 16), std::uint8_t(b >> 8), std::uint8_t(b)},
                    static_cast<std::uint8_t>(bits)};
            ++tried;
            // The error is summed over the whole picture, but only this cell differs from the fit,
            // so a smaller total means that this cell was improved.
            if (PartError(exact, other, p.width, 2, 2) < fitted - 1e-6) ++beaten;
          }
        }
      }
      // Put back before the next cell, so that one cell at a time differs from the fit.
      cell = kept;
      // Each try adds up the whole picture again, so the search ends after the cell that passes
      // this number; the outer loop needs the same check to stop as well.
      if (tried > 20000) break;
    }
    if (tried > 20000) break;
  }
  // Shows that enough cells had few enough colours to be searched at all.
  EXPECT_GT(tried, 1000);
  EXPECT_EQ(beaten, 0);
}

// --- Read back through a virtual terminal ---------------------------------

class Screen {
 public:
  Screen(int rows, int columns) : vt_(vterm_new(rows, columns)) {
    // Needed before any text is written, because the block glyphs arrive as several UTF-8 bytes
    // each. The screen layer has to be reset before its first use.
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  // The screen belongs to the terminal and goes with it, so it is not freed separately.
  ~Screen() { vterm_free(vt_); }
  void Write(const std::string& s) { vterm_input_write(vt_, s.data(), s.size()); }
  // Row first, then column, both from zero. A cell nothing was written to has 0 as its first
  // character.
  VTermScreenCell Cell(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    return cell;
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

// What a cell of the screen shows in each part, as colours of the mode.
std::vector<Rgb> ShownParts(const VTermScreenCell& cell, MosaicPattern pattern, ColourMode mode) {
  std::map<char32_t, int> bits_of;
  const int parts = PartsAcross(pattern) * PartsDown(pattern);
  // Inverts MosaicGlyph by listing all its patterns, which works because the glyphs of one kind of
  // mosaic are distinct.
  for (int b = 0; b < (1 << parts); ++b) bits_of[MosaicGlyph(pattern, static_cast<std::uint8_t>(b))] = b;
  const auto it = bits_of.find(cell.chars[0]);
  EXPECT_NE(it, bits_of.end()) << std::hex << cell.chars[0];
  // An unknown glyph has already failed the check above; it is then read as empty so that the test
  // can go on.
  const int bits = it == bits_of.end() ? 0 : it->second;
  const auto colour = [&](const VTermColor& c, bool fg) -> Rgb {
    if (mode == ColourMode::kTrueColour) {
      EXPECT_TRUE(VTERM_COLOR_IS_RGB(&c));
      return {c.rgb.red, c.rgb.green, c.rgb.blue};
    }
    EXPECT_TRUE(VTERM_COLOR_IS_INDEXED(&c));
    // In this mode bright colours are dark ones with bold set: index 1 with bold is colour 9. Bold
    // affects the foreground alone, so a background stays within the first eight.
    if (mode == ColourMode::k16) return Basic16(c.indexed.idx + (fg && cell.attrs.bold ? 8 : 0));
    // Carried in the red component, so the caller has to build its expected value the same way.
    return {c.indexed.idx, 0, 0};  // the colour's number
  };
  std::vector<Rgb> out(static_cast<std::size_t>(parts));
  for (int s = 0; s < parts; ++s) out[static_cast<std::size_t>(s)] = ((bits >> s) & 1) ? colour(cell.fg, true) : colour(cell.bg, false);
  return out;
}

TEST(MosaicEncoder, TheScreenShowsTheFittedCellsInEveryMode) {
  const auto palette = testing_palette::EightBitColours<Rgb>();
  const auto frame = Bands(5);
  const Placement p = FitPicture(80, 24, Aspect::kCrt);
  for (auto pattern : {MosaicPattern::kSextant, MosaicPattern::kQuadrant, MosaicPattern::kHalf}) {
    for (auto mode : {ColourMode::kTrueColour, ColourMode::k256, ColourMode::k16}) {
      MosaicFitter fitter(pattern, mode, p);
      std::vector<MosaicCell> cells(static_cast<std::size_t>(p.width * p.height / 2));
      fitter.Fit(frame, palette, cells);
      MosaicEncoder encoder(pattern, mode);
      // Tells the encoder where the picture lies and makes the next Encode write it whole, which
      // is why the count below equals the number of cells.
      encoder.Reset(p);
      std::string out;
      EXPECT_EQ(encoder.Encode(cells, &out), p.width * p.height / 2);
      // The screen takes rows first, while FitPicture takes columns first.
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
            // The number goes into red, matching what ShownParts returns for 256 colours.
            if (mode == ColourMode::k256) e = {Nearest256(expected), 0, 0};
            ASSERT_EQ(got[static_cast<std::size_t>(s)], e) << cx << "," << cy << " part " << s;
          }
        }
      }
      // Nothing outside the picture; the colours are left as they were.
      EXPECT_EQ(screen.Cell(p.top, p.left - 1).chars[0], 0u);
      EXPECT_EQ(screen.Cell(p.top, p.left + p.width).chars[0], 0u);
      // The cursor is still just after the last cell written, so this space lands to the right of
      // the picture's last row. It would take on the mosaic's background if the encoder left its
      // colours set.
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
  // The first, the last and a middle cell change, so the encoder has to move the cursor between
  // them. The last becomes plain, and the middle one keeps its colours and has just its lowest bit
  // flipped.
  b[0] = {{1, 2, 3}, {4, 5, 6}, 5};
  b[n - 1] = {{7, 7, 7}, {7, 7, 7}, 0};
  b[n / 2].bits = static_cast<std::uint8_t>(b[n / 2].bits ^ 1);
  MosaicEncoder encoder(MosaicPattern::kSextant, ColourMode::kTrueColour);
  encoder.Reset(p);
  Screen screen(p.rows, p.columns);
  std::string first, second, third;
  encoder.Encode(a, &first);
  screen.Write(first);
  // The encoder compares with the cells of its previous call, so the order of the calls matters:
  // a, then b, then b again.
  EXPECT_EQ(encoder.Encode(b, &second), 3);
  screen.Write(second);
  EXPECT_EQ(encoder.Encode(b, &third), 0);
  // With nothing changed not even a cursor or colour sequence may be sent.
  EXPECT_EQ(third, "");
  const auto check = [&](std::size_t i) {
    const auto got = ShownParts(screen.Cell(p.top + static_cast<int>(i) / p.width, p.left + static_cast<int>(i) % p.width),
                                MosaicPattern::kSextant, ColourMode::kTrueColour);
    for (int s = 0; s < 6; ++s) EXPECT_EQ(got[static_cast<std::size_t>(s)], ((b[i].bits >> s) & 1) ? b[i].fg : b[i].bg) << i;
  };
  // Cell 1 is the same in a and b, and shows that the partial update left its neighbours alone.
  for (std::size_t i : {std::size_t{0}, n - 1, n / 2, std::size_t{1}}) check(i);
  encoder.Reset(p);
  std::string again;
  // After Reset the encoder may no longer rely on what it sent before, so the same cells are all
  // written again.
  EXPECT_EQ(encoder.Encode(b, &again), static_cast<int>(n));
}

}  // namespace
}  // namespace pc::terminal

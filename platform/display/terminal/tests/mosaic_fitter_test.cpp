// The sharp mosaic's fitter: the two colours and the pattern it finds for
// each cell, against frames drawn in known cells and plasma-like bands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include "drawn_frames.h"
#include "platform/display/terminal/mosaic.h"
#include "platform/display/terminal/quantise.h"
#include "tests/support/vga_palette.h"

namespace pc::terminal {
namespace {

using namespace test_frames;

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
    const Placement place{c.columns, c.rows, 0, 0, c.columns, 2 * c.rows};
    MosaicFitter fitter(c.pattern, ColourMode::kTrueColour, place);
    std::vector<MosaicCell> cells(static_cast<std::size_t>(c.columns * c.rows));
    fitter.Fit(d.frame, palette, cells);
    const int parts = PartsAcross(c.pattern) * PartsDown(c.pattern);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      for (int s = 0; s < parts; ++s) {
        const Rgb want = ((d.bits[i] >> s) & 1) ? palette[d.fg[i]] : palette[d.bg[i]];
        const Rgb got = ((cells[i].bits >> s) & 1) ? cells[i].fg : cells[i].bg;
        ASSERT_EQ(got, want) << "cell " << i << " part " << s;
      }
      ASSERT_NE(cells[i].fg, cells[i].bg) << i;
    }
  }
}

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
    for (auto& c : own_index) c = static_cast<std::uint8_t>(rng() % 64);
    std::vector<std::uint8_t> frame(kScreenBytes);
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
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
      ASSERT_GT(under.size(), static_cast<std::size_t>(MosaicFitter::kCandidates)) << "cell " << i;
      const Rgb own = palette[own_index[i]];
      ASSERT_TRUE(cells[i].bg == own || (cells[i].bits != 0 && cells[i].fg == own)) << "cell " << i;
    }
  }
}

// Where a cell is narrower or shorter than a pixel, each of its parts shows
// the pixel that covers most of it: every pixel under a cell, also in part,
// is one of its colours.
TEST(MosaicFitter, CellsSmallerThanAPixelShowThePixelsUnderTheirParts) {
  const auto palette = SpreadPalette();
  const Placement p = FitPicture(600, 250, Aspect::kCrt);
  ASSERT_GT(p.width, kScreenWidth);
  ASSERT_GT(p.height / 2, kScreenHeight);
  for (bool across : {true, false}) {
    SCOPED_TRACE(across ? "stripes across" : "stripes down");
    // Stripes one pixel wide, each of its own colour.
    std::vector<std::uint8_t> frame(kScreenBytes);
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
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
        const double from = double(part) * pixels / parts, to = double(part + 1) * pixels / parts;
        const int pixel = static_cast<int>(from);
        // Only the parts of which one pixel covers at least 60 %.
        int main_pixel = -1;
        if (std::min(to, pixel + 1.0) - from >= 0.6 * (to - from)) main_pixel = pixel;
        if (to - (pixel + 1.0) >= 0.6 * (to - from)) main_pixel = pixel + 1;
        if (main_pixel < 0 || main_pixel >= pixels) continue;
        const int cell_index = part / (across ? parts_across : parts_down),
                  within = part % (across ? parts_across : parts_down);
        // One line of cells through the middle is enough.
        const int cx = across ? cell_index : p.width / 2, cy = across ? rows / 2 : cell_index;
        const MosaicCell& cell = cells[static_cast<std::size_t>(cy * p.width + cx)];
        for (int other = 0; other < (across ? parts_down : parts_across); ++other) {
          const int bit = across ? other * parts_across + within : within * parts_across + other;
          const Rgb shown = ((cell.bits >> bit) & 1) ? cell.fg : cell.bg;
          ASSERT_EQ(shown, palette[static_cast<std::uint8_t>(main_pixel)])
              << "part " << part << " of cell " << cx << "," << cy;
        }
        ++checked;
      }
      EXPECT_GT(checked, parts / 2);
    }
  }
}

// The palette colours under a cell, as the terminal shows them.
std::set<std::uint32_t> ColoursUnder(const std::vector<std::uint8_t>& frame, const std::vector<Rgb>& palette,
                                     ColourMode mode, const Placement& p, int cx, int cy) {
  std::set<std::uint32_t> s;
  const int rows = p.height / 2;
  const int x0 = cx * kScreenWidth / p.width, x1 = std::max(x0 + 1, ((cx + 1) * kScreenWidth + p.width - 1) / p.width);
  const int y0 = cy * kScreenHeight / rows, y1 = std::max(y0 + 1, ((cy + 1) * kScreenHeight + rows - 1) / rows);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const Rgb c = ShownColour(mode, palette[frame[static_cast<std::size_t>(y * kScreenWidth + x)]]);
      s.insert(std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b);
    }
  }
  return s;
}

std::uint32_t Key(Rgb c) { return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b; }

TEST(MosaicFitter, ColoursAreTheFramesOwnFromUnderTheCell) {
  const auto palette = testing_palette::EightBitColours<Rgb>();
  const auto frame = Bands(3);
  for (auto mode : {ColourMode::kTrueColour, ColourMode::k256, ColourMode::k16}) {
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
    ASSERT_EQ(p.width * p.height / 2, 2);
    MosaicFitter fitter(pattern, ColourMode::kTrueColour, p);
    std::vector<MosaicCell> cells(2);
    fitter.Fit(noise, palette, cells);
    for (const auto& cell : cells) {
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
      if (under.size() > MosaicFitter::kCandidates) continue;
      MosaicCell& cell = other[static_cast<std::size_t>(cy * p.width + cx)];
      const MosaicCell kept = cell;
      for (auto a : under) {
        for (auto b : under) {
          for (int bits = 0; bits < 16; ++bits) {
            cell = {{std::uint8_t(a >> 16), std::uint8_t(a >> 8), std::uint8_t(a)},
                    {std::uint8_t(b >> 16), std::uint8_t(b >> 8), std::uint8_t(b)},
                    static_cast<std::uint8_t>(bits)};
            ++tried;
            if (PartError(exact, other, p.width, 2, 2) < fitted - 1e-6) ++beaten;
          }
        }
      }
      cell = kept;
      if (tried > 20000) break;
    }
    if (tried > 20000) break;
  }
  EXPECT_GT(tried, 1000);
  EXPECT_EQ(beaten, 0);
}

}  // namespace
}  // namespace pc::terminal

// Placement, scaling and the cell bytes, read back through a virtual terminal.
#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <random>

#include "expected_colours.h"
#include "platform/display/terminal/cell_encoder.h"
#include "platform/display/terminal/colour_mode.h"
#include "platform/display/terminal/placement.h"
#include "platform/display/terminal/quantise.h"
#include "platform/display/terminal/resampler.h"
#include "platform/display/terminal/rgb.h"
#include "tests/support/virtual_terminal.h"

namespace pc::terminal {
namespace {

using namespace expected_colours;
// A virtual terminal to play the bytes into.
using Screen = testing_support::VirtualTerminal;

TEST(FitPicture, LargestCentredPictureOfTheShape) {
  struct Case {
    int columns, rows;
    Aspect aspect;
    Placement expected;
  };
  const Case cases[] = {
      {80, 24, Aspect::kCrt, {80, 24, 8, 0, 64, 48}},
      {100, 40, Aspect::kCrt, {100, 40, 0, 1, 100, 76}},
      {200, 50, Aspect::kCrt, {200, 50, 33, 0, 133, 100}},
      {100, 40, Aspect::kSquare, {100, 40, 0, 4, 100, 62}},
      {0, 0, Aspect::kCrt, {0, 0, 0, 0, 0, 0}},
      {1, 1, Aspect::kCrt, {1, 1, 0, 0, 0, 0}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FitPicture(c.columns, c.rows, c.aspect), c.expected) << c.columns << "x" << c.rows;

  // Cells of a known shape, in pixels.
  struct Shaped {
    int columns, rows, cell_width, cell_height;
    Placement expected;
  };
  const Shaped shaped[] = {
      {200, 60, 6, 13, {200, 60, 13, 0, 173, 120}},  // 1038 x 780 pixels
      {100, 40, 8, 20, {100, 40, 0, 5, 100, 60}},    // 800 x 600
      {100, 40, 10, 10, {100, 40, 23, 0, 53, 80}},   // 530 x 400
      {80, 24, 10, 20, {80, 24, 8, 0, 64, 48}},      // 1:2, as assumed
  };
  for (const auto& c : shaped) {
    EXPECT_EQ(FitPicture(c.columns, c.rows, Aspect::kCrt, c.cell_width, c.cell_height), c.expected)
        << c.columns << "x" << c.rows << " of " << c.cell_width << "x" << c.cell_height;
  }

  for (int columns = 2; columns < 300; columns += 7) {
    for (int rows = 2; rows < 120; rows += 5) {
      const Placement p = FitPicture(columns, rows, Aspect::kCrt);
      ASSERT_LE(p.left + p.width, columns);
      ASSERT_LE(p.top + p.height / 2, rows);
      ASSERT_EQ(p.height % 2, 0);
      // Centred, and fills one way; the shape is 4:3 to the nearest cell row.
      EXPECT_LE(std::abs((columns - p.width) - 2 * p.left), 1);
      EXPECT_LE(std::abs((rows - p.height / 2) - 2 * p.top), 1);
      EXPECT_TRUE(p.width == columns || p.width >= 2 * rows * 4 / 3 - 1) << columns << "x" << rows;
      if (p.height) {
        EXPECT_LE(std::abs(p.width * 3 - p.height * 4), 4 + 1) << columns << "x" << rows;
      }
    }
  }
}

std::vector<Rgb> Gray(std::initializer_list<int> values) {
  std::vector<Rgb> v;
  for (int x : values)
    v.push_back({static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x)});
  return v;
}

std::vector<int> Reds(const std::vector<Rgb>& v) {
  std::vector<int> r;
  for (auto c : v) r.push_back(c.r);
  return r;
}

TEST(Resampler, AveragesTheAreaEachOutputCovers) {
  struct Case {
    int sw, sh, w, h;
    std::vector<Rgb> source;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {4, 1, 2, 1, Gray({0, 100, 200, 50}), {50, 125}},
      {1, 4, 1, 2, Gray({0, 100, 200, 50}), {50, 125}},
      // Each output covers one pixel and a half: weights 2/3 and 1/3.
      {3, 1, 2, 1, Gray({255, 0, 90}), {170, 60}},
      {2, 1, 4, 1, Gray({10, 200}), {10, 10, 200, 200}},
      {2, 2, 1, 1, Gray({0, 255, 255, 255}), {191}},
      {5, 1, 1, 1, Gray({10, 20, 30, 40, 50}), {30}},
  };
  for (const auto& c : cases) {
    Resampler r(c.sw, c.sh, c.w, c.h);
    std::vector<Rgb> out(static_cast<std::size_t>(c.w * c.h));
    r.Run(c.source, out);
    EXPECT_EQ(Reds(out), c.expected) << c.sw << "x" << c.sh << " -> " << c.w << "x" << c.h;
  }
}

TEST(Resampler, KeepsFlatColoursAndWeighsEveryPixelFairly) {
  std::vector<Rgb> palette(256);
  for (int i = 0; i < 256; ++i) palette[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 77};
  std::vector<std::uint8_t> flat(kScreenBytes, 200);
  // Columns alternating black and white: a pick of pixels would give one or
  // the other; an area average gives grey, off by at most the half pixel
  // that one output covers more of one colour than the other.
  std::vector<std::uint8_t> stripes(kScreenBytes);
  for (std::size_t i = 0; i < stripes.size(); ++i) stripes[i] = (i % 2) ? 255 : 0;

  for (auto [w, h] : {std::pair{100, 76}, {133, 100}, {64, 48}, {320, 200}, {400, 300}, {37, 28}}) {
    Resampler r(kScreenWidth, kScreenHeight, w, h);
    std::vector<Rgb> out(static_cast<std::size_t>(w * h));
    r.Run(flat, palette, out);
    for (auto c : out) ASSERT_EQ(c, (Rgb{200, 55, 77})) << w << "x" << h;
    r.Run(stripes, palette, out);
    for (auto c : out) {
      if (w < kScreenWidth) {
        ASSERT_NEAR(c.r, 127.5, 255.0 * 0.5 * w / kScreenWidth + 1) << w << "x" << h;
      }
    }
    // Mass is kept: the mean brightness stays half.
    double sum = 0;
    for (auto c : out) sum += c.r;
    EXPECT_NEAR(sum / static_cast<double>(out.size()), 127.5, 1.0) << w << "x" << h;
  }
}

TEST(Colours, NearestOfThe256AndThe16) {
  EXPECT_EQ(Nearest256({0, 0, 0}), 16);
  EXPECT_EQ(Nearest256({255, 255, 255}), 231);
  EXPECT_EQ(Nearest256({95, 135, 175}), 16 + 36 * 1 + 6 * 2 + 3);
  EXPECT_EQ(Nearest256({255, 0, 0}), 196);
  EXPECT_EQ(Nearest256({128, 128, 128}), 244);
  EXPECT_EQ(Nearest256({8, 8, 8}), 232);
  EXPECT_EQ(Nearest256({238, 238, 238}), 255);
  EXPECT_EQ(Nearest256({100, 0, 0}), 16 + 36);
  EXPECT_EQ(Nearest16({0, 0, 0}), 0);
  EXPECT_EQ(Nearest16({160, 10, 0}), 1);
  EXPECT_EQ(Nearest16({250, 250, 90}), 11);
  EXPECT_EQ(Nearest16({255, 255, 255}), 15);
  EXPECT_EQ(Basic16(3), (Rgb{170, 85, 0}));
  EXPECT_EQ(ColourModeFor("linux", "truecolor"), ColourMode::k16);
  EXPECT_EQ(ColourModeFor("xterm-256color", "truecolor"), ColourMode::kTrueColour);
  EXPECT_EQ(ColourModeFor("xterm-256color", "24bit"), ColourMode::kTrueColour);
  EXPECT_EQ(ColourModeFor("xterm-256color", nullptr), ColourMode::k256);
  EXPECT_EQ(ColourModeFor(nullptr, nullptr), ColourMode::k256);
}

TEST(Colours, TheNearestOfThe256IsNoFartherThanAnyOther) {
  // Every colour of a grid through the whole cube, and every grey, against
  // all 240 entries tried in turn.
  std::vector<Rgb> colours;
  for (int r = 0; r < 256; r += 3) {
    for (int g = 0; g < 256; g += 5) {
      for (int b = 0; b < 256; b += 7) colours.push_back({std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)});
    }
  }
  for (int v = 0; v < 256; ++v) colours.push_back({std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)});
  for (int v = 0; v < 256; ++v) colours.push_back({std::uint8_t(v), 0, 0});
  int worse = 0;
  for (const Rgb& c : colours) {
    int best = SquaredDistance(c, Xterm256(16));
    for (int i = 17; i < 256; ++i) best = std::min(best, SquaredDistance(c, Xterm256(i)));
    const int index = Nearest256(c);
    ASSERT_GE(index, 16);
    const int got = SquaredDistance(c, Xterm256(index));
    if (got > best && ++worse <= 5) {
      ADD_FAILURE() << "(" << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ") goes to " << index << " at " << got
                    << ", not at the least distance " << best;
    }
  }
  EXPECT_EQ(worse, 0);
}

// The least distance from c to the first `count` basic colours.
int LeastDistance16(Rgb c, int count) {
  int best = SquaredDistance(c, kBasic16[0]);
  for (int i = 1; i < count; ++i) best = std::min(best, SquaredDistance(c, kBasic16[i]));
  return best;
}

TEST(Colours, TheNearestOfThe16ForTheMiddleOfEveryStep) {
  // The 16 colours are looked up in steps of 8 a component: the middle of
  // each step goes to the basic colour nearest to it.
  int checked = 0;
  for (int r = 4; r < 256; r += 8) {
    for (int g = 4; g < 256; g += 8) {
      for (int b = 4; b < 256; b += 8) {
        const Rgb c{std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)};
        const int index = Nearest16(c);
        ASSERT_EQ(SquaredDistance(c, kBasic16[index]), LeastDistance16(c, 16)) << r << "," << g << "," << b;
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 32 * 32 * 32);
}

Rgb AsRgb(const VTermColor& c) {
  EXPECT_TRUE(VTERM_COLOR_IS_RGB(&c));
  return {c.rgb.red, c.rgb.green, c.rgb.blue};
}

int Index(const VTermColor& c) {
  EXPECT_TRUE(VTERM_COLOR_IS_INDEXED(&c));
  return c.indexed.idx;
}

std::vector<Rgb> RandomPicture(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<Rgb> v(static_cast<std::size_t>(w * h));
  for (auto& c : v)
    c = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
  return v;
}

constexpr std::uint32_t kUpperHalf = 0x2580, kLowerHalf = 0x2584;
const Placement kPlace{20, 8, 3, 1, 12, 10};  // 12 x 5 cells at column 3, row 1

Rgb Pixel(const std::vector<Rgb>& pic, int x, int y) { return pic[static_cast<std::size_t>(y * kPlace.width + x)]; }

TEST(CellEncoder, TrueColourCellsShowBothPixels) {
  const auto pic = RandomPicture(kPlace.width, kPlace.height, 1);
  CellEncoder enc(ColourMode::kTrueColour);
  enc.Reset(kPlace);
  std::string out;
  EXPECT_EQ(enc.Encode(pic, &out), 60);
  Screen screen(kPlace.rows, kPlace.columns);
  screen.Write(out);
  for (int row = 0; row < kPlace.rows; ++row) {
    for (int col = 0; col < kPlace.columns; ++col) {
      const auto cell = screen.Cell(row, col);
      const int x = col - kPlace.left, y = row - kPlace.top;
      if (x < 0 || x >= kPlace.width || y < 0 || y >= kPlace.height / 2) {
        EXPECT_EQ(cell.chars[0], 0u) << row << "," << col;  // nothing outside the picture
        continue;
      }
      ASSERT_EQ(cell.chars[0], kUpperHalf);
      EXPECT_EQ(AsRgb(cell.fg), Pixel(pic, x, 2 * y)) << row << "," << col;
      EXPECT_EQ(AsRgb(cell.bg), Pixel(pic, x, 2 * y + 1)) << row << "," << col;
    }
  }
  // The encoder leaves the colours as it found them.
  screen.Write(" ");
  const auto after = screen.Cell(kPlace.top + 4, kPlace.left + 12);
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&after.bg));
}

TEST(CellEncoder, IndexedColoursIn256And16) {
  const auto pic = RandomPicture(kPlace.width, kPlace.height, 2);
  {
    CellEncoder enc(ColourMode::k256);
    enc.Reset(kPlace);
    std::string out;
    enc.Encode(pic, &out);
    Screen screen(kPlace.rows, kPlace.columns);
    screen.Write(out);
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 12; ++x) {
        const auto cell = screen.Cell(kPlace.top + y, kPlace.left + x);
        ASSERT_EQ(cell.chars[0], kUpperHalf);
        // Each half in the entry nearest to its pixel, of all 240 tried here.
        for (auto [colour, pixel] : {std::pair{cell.fg, Pixel(pic, x, 2 * y)}, {cell.bg, Pixel(pic, x, 2 * y + 1)}}) {
          const int shown = Index(colour);
          ASSERT_GE(shown, 16);
          for (int i = 16; i < 256; ++i) {
            ASSERT_LE(SquaredDistance(pixel, Xterm256(shown)), SquaredDistance(pixel, Xterm256(i))) << x << "," << y;
          }
        }
      }
    }
  }
  {
    // 16 colours: the background only has the dark eight, bright foregrounds
    // come with bold; a bright lower pixel under a dark one flips the glyph.
    CellEncoder enc(ColourMode::k16);
    enc.Reset(kPlace);
    std::string out;
    enc.Encode(pic, &out);
    Screen screen(kPlace.rows, kPlace.columns);
    screen.Write(out);
    int flipped = 0, both_bright = 0;
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 12; ++x) {
        const auto cell = screen.Cell(kPlace.top + y, kPlace.left + x);
        const int top = Nearest16(Pixel(pic, x, 2 * y)), bottom = Nearest16(Pixel(pic, x, 2 * y + 1));
        const int fg = Index(cell.fg) + (cell.attrs.bold ? 8 : 0), bg = Index(cell.bg);
        ASSERT_LT(bg, 8);
        if (bottom < 8) {
          EXPECT_EQ(cell.chars[0], kUpperHalf);
          EXPECT_EQ(fg, top);
          EXPECT_EQ(bg, bottom);
        } else if (top < 8) {
          ++flipped;
          EXPECT_EQ(cell.chars[0], kLowerHalf);
          EXPECT_EQ(fg, bottom);
          EXPECT_EQ(bg, top);
        } else {
          // Both bright: the lower half in the dark colour nearest to it
          // (to the middle of its step of 8).
          EXPECT_EQ(cell.chars[0], kUpperHalf);
          EXPECT_EQ(fg, top);
          const Rgb p = Pixel(pic, x, 2 * y + 1);
          const Rgb middle{static_cast<std::uint8_t>((p.r & ~7) + 4), static_cast<std::uint8_t>((p.g & ~7) + 4),
                           static_cast<std::uint8_t>((p.b & ~7) + 4)};
          EXPECT_EQ(SquaredDistance(middle, kBasic16[bg]), LeastDistance16(middle, 8)) << x << "," << y;
          ++both_bright;
        }
      }
    }
    EXPECT_GT(flipped, 0);
    EXPECT_GT(both_bright, 0);
  }
}

TEST(CellEncoder, WritesOnlyTheCellsThatChanged) {
  auto a = RandomPicture(kPlace.width, kPlace.height, 3);
  auto b = a;
  b[0] = {1, 2, 3};                                                  // cell (0, 0), upper
  b[static_cast<std::size_t>(3 * kPlace.width + 7)] = {9, 9, 9};     // cell (1, 7), lower
  b[static_cast<std::size_t>(8 * kPlace.width + 11)] = {200, 0, 0};  // cell (4, 11), upper
  b[static_cast<std::size_t>(8 * kPlace.width + 10)] = {0, 200, 0};  // cell (4, 10), upper
  for (auto mode : {ColourMode::kTrueColour, ColourMode::k256}) {
    CellEncoder enc(mode);
    enc.Reset(kPlace);
    Screen screen(kPlace.rows, kPlace.columns);
    std::string first, second, third;
    enc.Encode(a, &first);
    screen.Write(first);
    EXPECT_EQ(enc.Encode(b, &second), 4);
    EXPECT_LT(second.size(), first.size() / 8);
    screen.Write(second);
    EXPECT_EQ(enc.Encode(b, &third), 0);
    EXPECT_EQ(third, "");

    // The screen now shows b throughout, as a fresh drawing of b does.
    CellEncoder fresh(mode);
    fresh.Reset(kPlace);
    std::string all;
    fresh.Encode(b, &all);
    Screen expected(kPlace.rows, kPlace.columns);
    expected.Write(all);
    for (int row = 0; row < kPlace.rows; ++row) {
      for (int col = 0; col < kPlace.columns; ++col) {
        const auto got = screen.Cell(row, col), want = expected.Cell(row, col);
        ASSERT_EQ(got.chars[0], want.chars[0]) << row << "," << col;
        if (!got.chars[0]) continue;
        ASSERT_TRUE(vterm_color_is_equal(&got.fg, &want.fg)) << row << "," << col;
        ASSERT_TRUE(vterm_color_is_equal(&got.bg, &want.bg)) << row << "," << col;
      }
    }
    // After a reset every cell is written again.
    enc.Reset(kPlace);
    std::string again;
    EXPECT_EQ(enc.Encode(b, &again), 60);
  }
}

}  // namespace
}  // namespace pc::terminal

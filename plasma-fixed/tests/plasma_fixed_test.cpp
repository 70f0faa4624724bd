/*
 * Checks the fixed-point plasma through a chain of comparisons. Listed values pin the sine table
 * and single colours. PixelColour, the rule for one pixel, then judges DrawFrame and
 * DrawFramePlain over sampled frames, and DrawFramePlain in turn judges the supported vector forms
 * over the whole cycle. The degree index of those forms is also tested alone, which tells a wrong
 * index from a wrong sum.
 */
#include "plasma-fixed/plasma_fixed.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/pc/word16.h"
#include "video/degrees.h"
#include "video/video.h"

namespace plasma_fixed {
namespace {

class PlasmaFixed : public testing::Test {
 protected:
  void SetUp() override { InitVideo(); }
  const SineTableType table_ = BuildSineTable();
};

TEST_F(PlasmaFixed, SineTableCheckRow) {
  // The product is truncated, not rounded: entry 1 is 17, from 17.87. Entry 30 reaches 512 but
  // entry 150 stops at 511, because its product falls just short of 512.
  const std::pair<int, int> entries[] = {
      {0, 0},      {1, 17},      {2, 35},     {15, 265},   {30, 512},   {45, 724},  {60, 886},   {75, 989},
      {89, 1023},  {90, 1024},   {91, 1023},  {120, 886},  {150, 511},  {180, 0},   {195, -265}, {210, -511},
      {225, -724}, {270, -1024}, {300, -886}, {330, -511}, {345, -265}, {359, -17}, {360, 0},
  };
  for (auto [i, v] : entries) EXPECT_EQ(table_[i], v) << "entry " << i;
}

TEST_F(PlasmaFixed, PixelColours) {
  struct Case {
    std::int16_t frame, x, y;
    int colour;
  };
  // Frame 1 at (0, 0): the column gives 30 * 71 + 20 * 17 = 2470 and the row 40 * 107 + 40 * 17 =
  // 4960; 7430 >> 10 is 7.
  const Case cases[] = {
      {1, 0, 0, 7},      {1, 1, 0, 9},  {1, 0, 1, 12},   {1, 50, 50, 41},   {1, 100, 0, 4},      {1, 0, 100, 25},
      {1, 100, 100, 22}, {2, 0, 0, 14}, {2, 50, 50, 45}, {15, 55, 100, 62}, {100, 100, 100, 61},
  };
  for (const Case& c : cases) {
    pc::Surface s{};
    DrawFrame(table_, c.frame, s);
    EXPECT_EQ(s[c.y * 320 + c.x], c.colour) << "frame " << c.frame << " (" << c.x << ", " << c.y << ")";
    EXPECT_EQ(PixelColour(table_, c.frame, c.x, c.y), c.colour);
  }
}

TEST_F(PlasmaFixed, DrawsOnlyTheSquare) {
  pc::Surface s;
  // A colour is the top six bits of a 16-bit sum, so it stays below 64, and 0xAA, which is 170,
  // marks a pixel not written.
  s.fill(0xAA);
  DrawFrame(table_, 7, s);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const std::uint8_t b = s[y * 320 + x];
      if (x <= 100 && y <= 100) ASSERT_LT(b, 64) << x << "," << y;
      else ASSERT_EQ(b, 0xAA) << x << "," << y;
    }
  }
}

TEST_F(PlasmaFixed, NegativeIndicesUseTheSameAngleInsideTheTable) {
  // From frame 5445 on an index can wrap negative: 6 * 5445 + 98 is -32768
  // in 16 bits, whose remainder -8 selects the angle 352. The colours were
  // worked out independently of this code with that rule.
  struct Case {
    std::int16_t frame, x, y;
    int colour;
  };
  // Frame 8167 also wraps an index of the column: 4 * 8167 + 100 is 32768, which becomes -32768.
  const Case cases[] = {
      {5445, 0, 98, 28},   {5445, 100, 100, 16}, {8167, 100, 0, 15},
      {32767, 50, 50, 42}, {-32768, 0, 0, 24},   {-1, 100, 100, 24},
  };
  for (const Case& c : cases) {
    pc::Surface s{};
    DrawFrame(table_, c.frame, s);
    EXPECT_EQ(s[c.y * 320 + c.x], c.colour) << "frame " << c.frame << " (" << c.x << ", " << c.y << ")";
  }
}

// DrawFrame's two forms against the pixel-by-pixel rule of PixelColour,
// over frames spread across the whole cycle of the counter, the wrapping
// ones included.
TEST_F(PlasmaFixed, BothFormsDrawEveryPixelAsPixelColourSaysAcrossTheCycle) {
  auto fast = std::make_unique<pc::Surface>();
  auto plain = std::make_unique<pc::Surface>();
  for (int f = -32768; f < 32768; f += 331) {
    const auto frame = pc::Word(f);
    // The two fills differ and both exceed 63, so a pixel that either form skips cannot pass for a
    // colour.
    fast->fill(0xAA);
    plain->fill(0x55);
    DrawFrame(table_, frame, *fast);
    DrawFramePlain(table_, frame, *plain);
    for (std::int16_t x = 0; x <= 100; ++x) {
      for (std::int16_t y = 0; y <= 100; ++y) {
        const int want = PixelColour(table_, frame, x, y);
        ASSERT_EQ((*fast)[y * 320 + x], want) << "frame " << f << " (" << x << ", " << y << ")";
        ASSERT_EQ((*plain)[y * 320 + x], want) << "plain, frame " << f << " (" << x << ", " << y << ")";
      }
    }
    // The nearest pixels to the right of row 0 and below column 0. The vector forms work out rows
    // beyond 100, which must not reach the surface.
    ASSERT_EQ((*fast)[101], 0xAA) << f;
    ASSERT_EQ((*fast)[101 * 320], 0xAA) << f;
  }
}

// Every vector form against the plain one in all 65536 frames of the
// counter's cycle: the whole surface, the pixels outside the square included.
TEST_F(PlasmaFixed, EveryFormDrawsAsThePlainOneInEveryFrameOfTheCycle) {
  std::vector<video::VectorForm> forms;
  for (video::VectorForm form : kForms) {
    if (video::FormSupported(form)) forms.push_back(form);
  }
  if (forms.empty()) GTEST_SKIP() << "this processor runs no vector form";
  auto plain = std::make_unique<pc::Surface>();
  auto fast = std::make_unique<pc::Surface>();
  for (int f = -32768; f < 32768; ++f) {
    const auto frame = pc::Word(f);
    plain->fill(0xAA);
    DrawFramePlain(table_, frame, *plain);
    for (video::VectorForm form : forms) {
      fast->fill(0xAA);
      DrawFrameWith(form, table_, frame, *fast);
      if (std::memcmp(plain->data(), fast->data(), plain->size()) != 0) {
        // The surfaces are known to differ here, so the search ends inside them.
        std::size_t i = 0;
        while ((*plain)[i] == (*fast)[i]) ++i;
        FAIL() << video::FormName(form) << ", frame " << f << ": pixel (" << i % 320 << ", " << i / 320 << ") is "
               << int((*fast)[i]) << ", not " << int((*plain)[i]);
      }
    }
  }
}

// The index of each vector form, for every 16-bit value.
TEST(DegreeIndices, EveryFormGivesDegreeIndexForEveryValue) {
  for (video::VectorForm form : kForms) {
    std::int16_t in[32], out[32];
    // One call handles 32 values, so 2048 batches cover all 65536.
    for (int v = -32768; v < 32768; v += 32) {
      for (int k = 0; k < 32; ++k) in[k] = pc::Word(v + k);
      // A form that the processor cannot run leaves out unwritten, so the comparison must not be
      // reached.
      if (!DegreeIndicesWith(form, in, out)) break;
      for (int k = 0; k < 32; ++k) ASSERT_EQ(out[k], DegreeIndex(in[k])) << video::FormName(form) << ", " << in[k];
    }
  }
  std::int16_t in[32] = {}, out[32];
  EXPECT_FALSE(DegreeIndicesWith(video::VectorForm::kPlain, in, out));
}

}  // namespace
}  // namespace plasma_fixed

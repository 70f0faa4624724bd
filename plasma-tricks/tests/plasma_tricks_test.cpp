#include "plasma-tricks/plasma_tricks.h"

#include <gtest/gtest.h>

#include <bitset>
#include <cmath>
#include <numbers>

#include "video/video.h"

namespace plasma_tricks {
namespace {

class PlasmaTricks : public testing::Test {
 protected:
  const SineTableType table_ = BuildSineTable();

  pc::Surface Draw(std::uint16_t frame) const {
    pc::Surface s{};
    DrawFrame(table_, frame, s);
    return s;
  }

  // The colour worked out another way: the exact integer sum of the six
  // weighted terms, indices reduced with wide arithmetic and %, then floored
  // division by 1024 and the remainder mod 64.
  int ReferenceColour(unsigned f, unsigned x, unsigned y) const {
    auto t = [&](unsigned i) { return long{table_[i % 512]}; };
    const long s = 50 * t(f / 4 + x / 4) + 30 * t(4 * f + x) + 20 * t(4 * x + f) +  //
                   20 * t(f / 8 + y) + 40 * t(8 * f + y) + 40 * t(8 * y + f);
    const long floored = (s >= 0 ? s : s - 1023) / 1024;
    return static_cast<int>(((floored % 64) + 64) % 64);
  }
};

TEST_F(PlasmaTricks, SineTableCheckRow) {
  const std::pair<int, int> entries[] = {
      {0, 0},      {1, 12},  {2, 25},     {4, 50},      {8, 100},    {64, 724},  {127, 1023}, {128, 1024},
      {129, 1023}, {256, 0}, {300, -526}, {384, -1024}, {458, -629}, {511, -12}, {512, 0},
  };
  for (auto [i, v] : entries) EXPECT_EQ(table_[i], v) << "entry " << i;
}

TEST_F(PlasmaTricks, SineTableIsTheTruncatedSineOfEveryStep) {
  // Every entry away from the exact zeros and extremes lies far enough from
  // an integer that double precision decides it.
  for (int i = 0; i <= 512; ++i) {
    const double exact = 1024 * std::sin(2 * std::numbers::pi * i / 512);
    const int expected = (i % 128 == 0) ? static_cast<int>(std::lround(exact)) : static_cast<int>(std::trunc(exact));
    ASSERT_EQ(table_[i], expected) << "entry " << i;
  }
}

TEST_F(PlasmaTricks, FirstFrame) {
  const ColumnSumsType columns = ColumnSums(table_, 1);
  EXPECT_EQ(columns[0], 1740);
  EXPECT_EQ(columns[1], 3100);
  EXPECT_EQ(columns[2], 4490);
  EXPECT_EQ(columns[3], 5850);
  EXPECT_EQ(RowSum(table_, 1, 0), 4480);

  const pc::Surface s = Draw(1);
  struct Pixel {
    int x, y, colour;
  };
  const Pixel pixels[] = {{0, 0, 6}, {1, 0, 7}, {319, 0, 24}, {0, 1, 10}, {0, 199, 62}, {319, 199, 17}, {160, 100, 48}};
  for (const Pixel& p : pixels) EXPECT_EQ(s[p.y * 320 + p.x], p.colour) << "(" << p.x << ", " << p.y << ")";

  std::bitset<256> seen;
  for (std::uint8_t b : s) seen.set(b);
  for (int c = 0; c < 64; ++c) EXPECT_TRUE(seen[c]) << "colour " << c;
  EXPECT_EQ(seen.count(), 64u);
}

TEST_F(PlasmaTricks, FramesZeroAndLastAtTheOrigin) {
  EXPECT_EQ(ColumnSums(table_, 0)[0], 0);
  EXPECT_EQ(RowSum(table_, 0, 0), 0);
  EXPECT_EQ(Draw(0)[0], 0);

  // Column part -2340 and row part -4720, as 16-bit words; their sum 58476.
  EXPECT_EQ(ColumnSums(table_, 65535)[0], 65536 - 2340);
  EXPECT_EQ(RowSum(table_, 65535, 0), 65536 - 4720);
  EXPECT_EQ(Draw(65535)[0], 57);
}

TEST_F(PlasmaTricks, PicturesRepeatEvery4096Frames) {
  EXPECT_EQ(Draw(4097), Draw(1));
  EXPECT_NE(Draw(2049), Draw(1));
  // The counter's wrap from 65535 to 0 continues the animation.
  EXPECT_EQ(Draw(0), Draw(4096));
  EXPECT_EQ(Draw(65535), Draw(4095));
}

TEST_F(PlasmaTricks, EveryPixelOfTheScreenAgreesWithTheExactSum) {
  // Large frames exercise the logical shifts (40000 shr 2 is 10000) and the
  // wrap of the index expressions.
  for (unsigned frame : {1u, 2u, 777u, 4095u, 32768u, 40000u, 65535u}) {
    pc::Surface s;
    s.fill(0xAA);
    DrawFrame(table_, static_cast<std::uint16_t>(frame), s);
    for (unsigned y = 0; y < 200; ++y) {
      for (unsigned x = 0; x < 320; ++x) {
        ASSERT_EQ(s[y * 320 + x], ReferenceColour(frame, x, y)) << "frame " << frame << " (" << x << ", " << y << ")";
      }
    }
    // The one-pixel-at-a-time form, which processors without AVX2 run.
    s.fill(0xAA);
    DrawFramePlain(table_, static_cast<std::uint16_t>(frame), s);
    for (unsigned y = 0; y < 200; ++y) {
      for (unsigned x = 0; x < 320; ++x) {
        ASSERT_EQ(s[y * 320 + x], ReferenceColour(frame, x, y))
            << "plain, frame " << frame << " (" << x << ", " << y << ")";
      }
    }
  }
}

}  // namespace
}  // namespace plasma_tricks

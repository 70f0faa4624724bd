#include "plasma-array/plasma_array.h"

#include <gtest/gtest.h>

#include <memory>

#include <bitset>
#include <cmath>
#include <limits>

#include "video/degrees.h"
#include "video/video.h"

namespace plasma_array {
namespace {

using W = Real40::Working;

W Pow2(int e) { return std::ldexp(W(1), e); }

class PlasmaArray : public testing::Test {
 protected:
  void SetUp() override { InitVideo(); }
  W Entry(int i) const { return table_[i].Load(); }
  const SineTableType table_ = BuildSineTable();
};

TEST_F(PlasmaArray, SineTableEntriesThatTheRoundingsDecide) {
  // Entries whose value is known exactly.
  const std::pair<int, W> exact[] = {
      {0, 0},
      {30, 0.5},
      {90, 1},
      {150, 0.5 - 3 * Pow2(-41)},
      {210, -(0.5 - Pow2(-40))},
      {270, -1},
      {330, -(0.5 - Pow2(-41))},
  };
  for (auto [i, v] : exact) EXPECT_EQ(Entry(i), v) << "entry " << i;
  EXPECT_EQ(table_[0].bytes(), Real40::Bytes{});

  // The exact sine of Rad(24) lies just above the midpoint of two Real40
  // values, 0.406736643075419 and 0.406736643075874: the upper one it is.
  EXPECT_NEAR(static_cast<double>(Entry(24)), 0.406736643075874, 1e-15);
  // Entries 60 and 240 come from different roundings of Rad.
  EXPECT_EQ(Entry(60) + Entry(240), -Pow2(-40));
  // Rad(180) lies just below pi, Rad(360) just below 2 pi. Entry 180 is
  // 1.48870950e-12 when the sine reduces its argument by the exact pi and
  // 1.48870955e-12 when it uses the 64-bit pi of Rad; the colours are the same.
  EXPECT_GT(Entry(180), 1.4887094e-12L);
  EXPECT_LT(Entry(180), 1.4887096e-12L);
  EXPECT_NEAR(static_cast<double>(Entry(360)), -2.977e-12, 0.001e-12);
}

TEST_F(PlasmaArray, SineTableIsTheRoundedSineOfTheRoundedAngle) {
  for (int i = 0; i <= 360; ++i) {
    const W s = std::sin(Rad(i).Load());
    ASSERT_EQ(table_[i], Real40::Store(s)) << "entry " << i;
    if (i != 180 && i != 360) {
      ASSERT_LT(std::fabs(Entry(i) - s), Pow2(-41)) << "entry " << i;
    }
  }
}

TEST_F(PlasmaArray, PixelValues) {
  struct Case {
    std::int16_t frame, x, y;
    double column_sum, row_sum;
    int colour;
  };
  const Case cases[] = {
      {1, 0, 0, 2.4417423411, 4.8792347882, 7},
      {1, 1, 0, 4.3577871374, 4.8792347882, 9},
      {1, 0, 1, 2.4417423411, 10.0985956012, 12},
      {1, 50, 50, 27.4987353812, 14.1956997365, 41},
      {1, 100, 0, 63.3609654551, 4.8792347882, 68},
      {1, 0, 100, 2.4417423411, 23.1618346122, 25},
      {1, 100, 100, 63.3609654551, 23.1618346122, 86},
      {2, 0, 0, 4.8731829629, 9.7124475008, 14},
      {2, 50, 50, 28.3448955572, 16.7168687305, 45},
      {15, 54, 100, 25.6453122910, -26.0200081435, 0},    // -0.37 truncates to 0
      {15, 55, 100, 24.5880605161, -26.0200081435, 255},  // -1.43 truncates to -1
      {100, 100, 100, 70.4416026403, -9.3857305399, 61},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "frame " << c.frame << " (" << c.x << ", " << c.y << ")");
    EXPECT_NEAR(static_cast<double>(ColumnSum(table_, c.frame, c.x).Load()), c.column_sum, 5e-11);
    EXPECT_NEAR(static_cast<double>(RowSum(table_, c.frame, c.y).Load()), c.row_sum, 5e-11);
    EXPECT_EQ(PixelColour(table_, c.frame, c.x, c.y), c.colour);
    pc::Surface s{};
    DrawFrame(table_, c.frame, s);
    EXPECT_EQ(s[c.y * 320 + c.x], c.colour);
  }
}

TEST_F(PlasmaArray, SumsThatLieOnOrNextToAnInteger) {
  // Frame 900, (60, 0): the column's share is 50 * (entry 60 + entry 240),
  // and the total lies 18 * 2^-40 below 10.
  EXPECT_EQ(ColumnSum(table_, 900, 60).Load(), -50 * Pow2(-40));
  EXPECT_EQ(RowSum(table_, 900, 0).Load(), 10 + Pow2(-35));
  EXPECT_EQ(PixelColour(table_, 900, 60, 0), 9);
  // Frame 4320, (0, 0): all six indices are 0.
  EXPECT_EQ(ColumnSum(table_, 4320, 0), Real40());
  EXPECT_EQ(RowSum(table_, 4320, 0), Real40());
  EXPECT_EQ(PixelColour(table_, 4320, 0, 0), 0);
  for (std::int16_t frame : {900, 4320}) {
    pc::Surface s{};
    DrawFrame(table_, frame, s);
    EXPECT_EQ(s[frame == 900 ? 60 : 0], frame == 900 ? 9 : 0) << frame;
  }
}

TEST_F(PlasmaArray, TheOrderOfTheAdditionsDecidesTheStoredRowSum) {
  // Where a tiny entry (180) meets two that nearly cancel, adding in another
  // order rounds the working value differently and stores other bits.
  struct Case {
    std::int16_t frame, y;
    int a, b, c;  // the entries of the three terms, weights 40, 40, 20
  };
  const Case cases[] = {{144, 66, 180, 210, 90}, {494, 98, 2, 182, 180}};
  for (const Case& c : cases) {
    const W a = 40 * Entry(c.a), b = 40 * Entry(c.b), d = 20 * Entry(c.c);
    const Real40 in_order = Real40::Store((a + b) + d);
    EXPECT_NE(in_order, Real40::Store(a + (b + d))) << c.frame;
    EXPECT_EQ(RowSum(table_, c.frame, c.y), in_order) << c.frame;
    pc::Surface s{};
    DrawFrame(table_, c.frame, s);
    for (std::int16_t x = 0; x < kSquare; ++x) {
      ASSERT_EQ(s[c.y * 320 + x], Colour(ColumnSum(table_, c.frame, x).Load() + in_order.Load())) << c.frame;
    }
  }
}

TEST_F(PlasmaArray, DrawsOnlyTheSquare) {
  pc::Surface s;
  s.fill(0xAA);
  DrawFrame(table_, 7, s);
  int changed = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const std::uint8_t b = s[y * 320 + x];
      if (x <= 100 && y <= 100) changed += b != 0xAA;
      else ASSERT_EQ(b, 0xAA) << x << "," << y;
    }
  }
  EXPECT_GT(changed, 10000);
}

TEST_F(PlasmaArray, TheFrameAgreesWithTheStoredSumsAtEveryPixel) {
  // DrawFrame keeps its sums in the working format; the stored six-byte form
  // must give the same colours, for early frames and for frames whose indices
  // wrap or go negative.
  for (std::int16_t frame : {1, 15, 900, 4320, 5445, 8167, 32767, -32768, -1}) {
    pc::Surface s{};
    DrawFrame(table_, frame, s);
    for (std::int16_t x = 0; x < kSquare; ++x) {
      for (std::int16_t y = 0; y < kSquare; ++y) {
        ASSERT_EQ(s[y * 320 + x], PixelColour(table_, frame, x, y)) << frame << " (" << x << ", " << y << ")";
      }
    }
  }
}

// DrawFrame's two forms against PixelColour, which forms and stores both
// sums as Real40 by the exact rules, over frames spread across the whole
// cycle of the counter, so that entry 180 and the wrapping indices come up.
TEST_F(PlasmaArray, BothFormsDrawEveryPixelAsPixelColourSaysAcrossTheCycle) {
  auto fast = std::make_unique<pc::Surface>();
  auto plain = std::make_unique<pc::Surface>();
  int reads_180 = 0;
  for (int f = -32768; f < 32768; f += 997) {
    const auto frame = static_cast<std::int16_t>(f);
    fast->fill(0xAA);
    plain->fill(0x55);
    DrawFrame(table_, frame, *fast);
    DrawFramePlain(table_, frame, *plain);
    for (std::int16_t x = 0; x < kSquare; ++x) {
      for (std::int16_t y = 0; y < kSquare; ++y) {
        const int want = PixelColour(table_, frame, x, y);
        ASSERT_EQ((*fast)[y * 320 + x], want) << "frame " << f << " (" << x << ", " << y << ")";
        ASSERT_EQ((*plain)[y * 320 + x], want) << "plain, frame " << f << " (" << x << ", " << y << ")";
      }
    }
    // Frames whose row sums read entry 180 somewhere (6 * frame + y or
    // frame / 6 + y passes 180): the exact path is part of this test.
    for (int y = 0; y < kSquare; ++y) {
      reads_180 += DegreeIndex(static_cast<std::int16_t>(6 * frame + y)) == 180 ||
                   DegreeIndex(static_cast<std::int16_t>(frame / 6 + y)) == 180;
    }
  }
  EXPECT_GT(reads_180, 20);
}

TEST_F(PlasmaArray, NegativeIndicesUseTheSameAngleInsideTheTable) {
  // Frame 5445, y = 98: 6 * 5445 + 98 wraps to -32768, whose remainder -8
  // selects the angle 352; the other two indices are 273 and 285.
  EXPECT_EQ(RowSum(table_, 5445, 98), Real40::Store((40 * Entry(273) + 40 * Entry(352)) + 20 * Entry(285)));
  // Frame -32768, x = 0: indices -8 -> 352, 4 * -32768 wraps to 0, and
  // -32768 / 4 = -8192 whose remainder -272 selects 88.
  EXPECT_EQ(ColumnSum(table_, -32768, 0), Real40::Store((20 * Entry(352) + 30 * Entry(0)) + 50 * Entry(88)));
}

TEST_F(PlasmaArray, FramesOneTo5444UseEveryColourAndNeverEntry360) {
  // Entry 360 is made so large that a sum using it cannot be stored: reading
  // it would end the run with the overflow exit.
  SineTableType table = table_;
  table[360] = Real40::Store(1e37L);
  std::bitset<256> seen;
  pc::Surface s{};
  for (int frame = 1; frame <= 5444; ++frame) {
    DrawFrame(table, static_cast<std::int16_t>(frame), s);
    for (int y = 0; y < kSquare; ++y) {
      for (int x = 0; x < kSquare; ++x) seen.set(s[y * 320 + x]);
    }
  }
  EXPECT_TRUE(seen.all()) << seen.count() << " colours";
}

TEST(PlasmaArrayColour, TruncatesTowardZeroTo32BitsAndKeepsTheLowByte) {
  const W inf = std::numeric_limits<W>::infinity();
  const std::pair<W, int> cases[] = {
      {0, 0},
      {-W(0), 0},
      {0.999, 0},
      {-0.375, 0},
      {-1, 255},
      {-1.43, 255},
      {7.3, 7},
      {197.9, 197},
      {-198.2, 58},
      // Just below a whole number: the nearest double is the whole number.
      {10 - Pow2(-60), 9},
      {10 - Pow2(-40), 9},
      {-(1 - Pow2(-63)), 0},
      {-(2 - Pow2(-62)), 255},
      // The ends of the 32-bit range.
      {Pow2(31) - Pow2(-32), 255},   // 7FFFFFFFh
      {-(Pow2(31) - Pow2(-32)), 1},  // 80000001h
      {-(Pow2(31) - 0.5), 1},
      {-Pow2(31), 0},  // 80000000h
      {Pow2(31) + 0x55, 0},
      {-Pow2(31) - 1, 0},
      {1e30L, 0},
      {inf, 0},
      {-inf, 0},
  };
  for (auto [total, colour] : cases) EXPECT_EQ(Colour(total), colour) << static_cast<double>(total);
}

TEST_F(PlasmaArray, TotalsOutsideThe32BitRangeAreDefined) {
  // Not reachable with a table of sines (totals stay within +-200); a table
  // of large values gives totals beyond 32 bits, which give 80000000h.
  SineTableType big{};
  big.fill(Real40::Store(1e8L));  // every total is 2e10
  pc::Surface s{};
  DrawFrame(big, 1, s);
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(PixelColour(big, 1, 0, 0), 0);
  big.fill(Real40::Store(-1e6L));  // -2e8 fits: its low byte
  DrawFrame(big, 1, s);
  EXPECT_EQ(s[0], static_cast<std::uint8_t>(-200000000));
}

}  // namespace
}  // namespace plasma_array

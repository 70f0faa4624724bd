/*
 * Holds the plasma with changeable numbers to two standards. At the starting numbers,
 * TunableFrames must match DrawFrame over the whole cycle of the frame counter. With settings
 * changed, it must match ReferenceColour, which evaluates the formulas in wide integers and
 * applies the 16-bit wrap by remainder.
 */
#include "plasma-fixed/tunable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "plasma-fixed/plasma_fixed.h"
#include "video/video.h"

namespace plasma_fixed {
namespace {

class PlasmaFixedTunable : public testing::Test {
 protected:
  void SetUp() override { InitVideo(); }
  const SineTableType table_ = BuildSineTable();
};

TEST_F(PlasmaFixedTunable, AtTheOriginalNumbersEveryFrameIsTheProgramsOwn) {
  const pc::Numbers numbers(kNumbers);
  // One object serves the whole run, so anything it keeps from one frame to the next is tested as
  // well.
  TunableFrames tunable;
  pc::Surface original{}, tuned{};
  std::int16_t frame = 0;
  for (int n = 0; n < 65536; ++n) {
    // Runs from 1 to 32767, then from -32768 up to 0, the order in which the program's counter
    // moves.
    frame = static_cast<std::int16_t>(frame + 1);
    DrawFrame(table_, frame, original);
    tunable.Draw(numbers, frame, tuned);
    ASSERT_EQ(original, tuned) << "frame " << frame;
  }
}

TEST_F(PlasmaFixedTunable, TheScaledTableAt1024IsTheProgramsTable) { EXPECT_EQ(BuildScaledSineTable(1024), table_); }

// The colour from the exact integer sum of the six products, taken modulo
// 65536 and divided by 2^shift, with every index reduced to 0..359 the way
// of the program's table, all in wide arithmetic: the same rule as the
// program's 16-bit steps, reached another way.
int ReferenceColour(const int (&v)[16], int frame, int x, int y) {
  const auto wrap16 = [](long long a) {  // a 16-bit signed result
    // The remainder of a negative number is negative or zero in C++, hence the added 65536; 40000
    // comes out as -25536.
    const long long m = ((a % 65536) + 65536) % 65536;
    return m >= 32768 ? m - 65536 : m;
  };
  const auto sine = [&](long long index) {
    const long long i = ((wrap16(index) % 360) + 360) % 360;
    return static_cast<long long>(std::trunc(std::sin(Rad(static_cast<int>(i)).Load()) * v[kScale]));
  };
  const long long s = v[kW1] * sine(wrap16(v[kK1] * x) + frame) + v[kW2] * sine(wrap16(v[kK2] * frame) + x) +
                      v[kW3] * sine(frame / v[kD2] + x / v[kD1]) + v[kW4] * sine(wrap16(v[kK3] * y) + frame) +
                      v[kW5] * sine(wrap16(v[kK4] * frame) + y) + v[kW6] * sine(frame / v[kD3] + y);
  // A sum of -1 becomes 65535 and, with shift 10, colour 63. With shift 3 it becomes 8191, of
  // which the low byte keeps 255.
  return static_cast<int>((((s % 65536) + 65536) % 65536) >> v[kShift]) & 0xFF;
}

TEST_F(PlasmaFixedTunable, ChangedNumbersGiveTheFramesOfTheFormulas) {
  struct Case {
    std::string settings;  // the changes, as --set takes them
    std::int16_t frame;
  };
  const Case cases[] = {
      {"w1=70", 1},
      {"w3=-13 w6=200", 77},
      {"k1=9 k4=-5", 1234},
      {"d1=7 d3=11 d2=1", 3000},
      {"scale=700 shift=9", 12},
      {"shift=3 k3=1", 5500},
      {"size=150 w2=0", 40},
  };
  for (const Case& c : cases) {
    pc::Numbers numbers(kNumbers);
    std::string error;
    // Splits at spaces: in "w3=-13 w6=200" the pieces end at 6 and at 13, the length, and then at
    // = 14 stops the loop.
    for (std::size_t at = 0; at < c.settings.size();) {
      const std::size_t end = std::min(c.settings.find(' ', at), c.settings.size());
      ASSERT_TRUE(numbers.Set(c.settings.substr(at, end - at), &error)) << error;
      at = end + 1;
    }
    int v[16];
    for (std::size_t i = 0; i < 16; ++i) v[i] = numbers[i];
    pc::Surface tuned, original{};
    tuned.fill(0xEE);
    // A new object for each case, so none inherits another's state.
    TunableFrames().Draw(numbers, c.frame, tuned);
    DrawFrame(table_, c.frame, original);
    const int side = numbers[kSize];
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const int want = x < side && y < side ? ReferenceColour(v, c.frame, x, y) : 0xEE;
        ASSERT_EQ(tuned[y * 320 + x], want) << c.settings << ": frame " << c.frame << " (" << x << ", " << y << ")";
      }
    }
    EXPECT_NE(tuned, original) << c.settings;
  }
}

}  // namespace
}  // namespace plasma_fixed

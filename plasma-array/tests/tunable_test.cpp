/*
 * Checks the frame drawn from adjustable numbers in two ways. With the numbers left as
 * constructed, it must equal DrawFrame's surface for each value of the 16-bit counter. With
 * changed numbers there is no such frame to compare with, so each pixel is held against a colour
 * worked out separately in double arithmetic. Both tests share a fixture that calls InitVideo and
 * builds the sine table.
 */
#include "plasma-array/tunable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "plasma-array/plasma_array.h"
#include "video/video.h"

namespace plasma_array {
namespace {

class PlasmaArrayTunable : public testing::Test {
 protected:
  void SetUp() override { InitVideo(); }
  const SineTableType table_ = BuildSineTable();
};

TEST_F(PlasmaArrayTunable, AtTheOriginalNumbersEveryFrameIsTheProgramsOwn) {
  const pc::Numbers numbers(kNumbers);
  pc::Surface original{}, tuned{};
  std::int16_t frame = 0;
  // The counter runs from 1 up to 32767, on from -32768, and ends at 0. Neither surface is cleared
  // between frames, so the comparison also covers what lies outside the square.
  for (int n = 0; n < 65536; ++n) {
    frame = static_cast<std::int16_t>(frame + 1);
    DrawFrame(table_, frame, original);
    DrawTunableFrame(numbers, table_, frame, tuned);
    ASSERT_EQ(original, tuned) << "frame " << frame;
  }
}

// The colour in double arithmetic from the table's entries, indices in wide
// arithmetic wrapped to 16 bits and read as the same angle within 0..359.
// A total within 10^-6 of a whole number is left out (-1): there the
// roundings of the stored sums decide, which double does not model.
int ReferenceColour(const SineTableType& t, const int (&v)[14], long long frame, long long x, long long y) {
  // For example 32768 becomes -32768, whose remainder by 360 is -8, so entry 352 is read.
  const auto wrap16 = [](long long a) {
    const long long m = ((a % 65536) + 65536) % 65536;
    return m >= 32768 ? m - 65536 : m;
  };
  const auto e = [&](long long index) {
    return real40::ToDouble(t[static_cast<std::size_t>(((wrap16(index) % 360) + 360) % 360)]);
  };
  // The integer divisions truncate toward zero, also for negative frames.
  const double column = (v[kW1] * e(v[kK1] * x + frame) + v[kW2] * e(v[kK2] * wrap16(frame) + x)) +
                        v[kW3] * e(x / v[kD1] + frame / v[kD2]);
  const double row = (v[kW4] * e(v[kK3] * y + frame) + v[kW5] * e(v[kK4] * frame + y)) + v[kW6] * e(frame / v[kD3] + y);
  const double total = column + row;
  if (std::abs(total - std::round(total)) < 1e-6) return -1;
  // The cast truncates toward zero: -1.43 becomes -1 and gives 255.
  return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::int32_t>(total)) & 0xFF);
}

TEST_F(PlasmaArrayTunable, ChangedNumbersGiveTheFramesOfTheFormulas) {
  struct Case {
    std::string settings;
    std::int16_t frame;
  };
  const Case cases[] = {
      {"w1=70", 1},    {"w3=-13 w6=200", 77}, {"k1=9 k4=-5", 1234},  {"d1=7 d3=11 d2=1", 3000},
      {"w5=1000", 15}, {"k3=1 k2=-3", 5500},  {"size=150 w2=0", 40},
  };
  for (const Case& c : cases) {
    pc::Numbers numbers(kNumbers);
    std::string error;
    // The last setting has no space after it, so min cuts npos back to the string's length.
    for (std::size_t at = 0; at < c.settings.size();) {
      const std::size_t end = std::min(c.settings.find(' ', at), c.settings.size());
      ASSERT_TRUE(numbers.Set(c.settings.substr(at, end - at), &error)) << error;
      at = end + 1;
    }
    int v[14];
    for (std::size_t i = 0; i < 14; ++i) v[i] = numbers[i];
    pc::Surface tuned, original{};
    // Pixels outside the chosen side must still hold this value afterwards.
    tuned.fill(0xEE);
    DrawTunableFrame(numbers, table_, c.frame, tuned);
    DrawFrame(table_, c.frame, original);
    const int side = numbers[kSize];
    int undecided = 0;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        int want = 0xEE;
        if (x < side && y < side) want = ReferenceColour(table_, v, c.frame, x, y);
        if (want < 0) {
          ++undecided;
          continue;
        }
        ASSERT_EQ(tuned[y * 320 + x], want) << c.settings << ": frame " << c.frame << " (" << x << ", " << y << ")";
      }
    }
    // Keeps the skipped pixels too few to hide a wrong frame.
    EXPECT_LT(undecided, 4) << c.settings;
    EXPECT_NE(tuned, original) << c.settings;
  }
}

}  // namespace
}  // namespace plasma_array

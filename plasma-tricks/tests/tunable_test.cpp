/*
 * Checks the adjustable drawing from two sides. With the default numbers it must match DrawFrame
 * for every 16-bit frame value; with changed numbers each pixel must match a formula worked out in
 * wide arithmetic, whose sines are computed afresh instead of read from a table.
 */
#include "plasma-tricks/tunable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "plasma-tricks/plasma_tricks.h"
#include "video/video.h"

namespace plasma_tricks {
namespace {

class PlasmaTricksTunable : public testing::Test {
 protected:
  void SetUp() override { InitVideo(); }
  const SineTableType table_ = BuildSineTable();
};

TEST_F(PlasmaTricksTunable, AtTheOriginalNumbersEveryFrameIsTheProgramsOwn) {
  const pc::Numbers numbers(kNumbers);
  // One object draws all the frames, so its table is built on the first Draw and reused after
  // that.
  TunableFrames tunable;
  pc::Surface original{}, tuned{};
  std::uint16_t frame = 0;
  for (int n = 0; n < 65536; ++n) {
    // Counts 1 to 65535 and then wraps, so the last pass draws frame 0.
    frame = static_cast<std::uint16_t>(frame + 1);
    DrawFrame(table_, frame, original);
    tunable.Draw(numbers, frame, tuned);
    ASSERT_EQ(original, tuned) << "frame " << frame;
  }
}

TEST_F(PlasmaTricksTunable, TheTableOf512At1024IsTheProgramsTable) {
  const std::vector<std::int16_t> built = BuildSineTableOf(512, 1024);
  EXPECT_EQ(std::vector<std::int16_t>(table_.begin(), table_.end()), built);
}

// The colour as the exact sum of the six weighted entries, floored by
// 2^shift, modulo 256, with the indices' shifts as multiplications and
// divisions of the unsigned frame, wrapped to 16 bits and taken modulo the
// period: the program's rule, reached in wide arithmetic.
int ReferenceColour(const int (&v)[16], long long frame, long long x, long long y) {
  const long long period = v[kPeriod];
  const auto sine = [&](long long index) {
    // Wraps to 16 bits first, then to the period: frame 65535 times 8 is 524280, which becomes
    // 65528 and, for a period of 512, entry 504.
    const long long i = (index % 65536) % period;
    return static_cast<long long>(std::trunc(std::sin(Rad(static_cast<int>(i)).Load() / period * 360) * v[kScale]));
  };
  const auto p = [](int s) { return 1LL << s; };
  const long long s = v[kW1] * sine(frame / p(v[kS1]) + x / p(v[kS2])) + v[kW2] * sine(frame * p(v[kS3]) + x) +
                      v[kW3] * sine(x * p(v[kS4]) + frame) + v[kW4] * sine(frame / p(v[kS5]) + y) +
                      v[kW5] * sine(frame * p(v[kS6]) + y) + v[kW6] * sine(y * p(v[kS7]) + frame);
  // The remainder of a negative sum is negative, hence the added 65536: -7060 becomes 58476, and
  // shifted right by 10 that is 57.
  return static_cast<int>((((s % 65536) + 65536) % 65536) >> v[kShift]) & 0xFF;
}

TEST_F(PlasmaTricksTunable, ChangedNumbersGiveTheFramesOfTheFormulas) {
  struct Case {
    std::string settings;
    std::uint16_t frame;
  };
  // Among these, a scale of 30000 makes the products overflow 16 bits, and s2=15 turns every x
  // below 320 into 0.
  const Case cases[] = {
      {"w1=60", 3},
      {"w4=-33 w6=7", 65535},
      {"s1=0 s3=5 s7=1", 1000},
      {"period=256", 77},
      {"period=4096 scale=100", 4000},
      {"scale=30000 shift=12", 9},
      {"shift=2 s2=15", 40000},
  };
  for (const Case& c : cases) {
    pc::Numbers numbers(kNumbers);
    std::string error;
    for (std::size_t at = 0; at < c.settings.size();) {
      // Without a further space, find returns npos and the minimum gives the string's end; at then
      // lies past the size and the loop stops.
      const std::size_t end = std::min(c.settings.find(' ', at), c.settings.size());
      ASSERT_TRUE(numbers.Set(c.settings.substr(at, end - at), &error)) << error;
      at = end + 1;
    }
    int v[16];
    for (std::size_t i = 0; i < 16; ++i) v[i] = numbers[i];
    pc::Surface tuned{}, original{};
    TunableFrames().Draw(numbers, c.frame, tuned);
    DrawFrame(table_, c.frame, original);
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        ASSERT_EQ(tuned[y * 320 + x], ReferenceColour(v, c.frame, x, y))
            << c.settings << ": frame " << c.frame << " (" << x << ", " << y << ")";
      }
    }
    EXPECT_NE(tuned, original) << c.settings;
  }
}

}  // namespace
}  // namespace plasma_tricks

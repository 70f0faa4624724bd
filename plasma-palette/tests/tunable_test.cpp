/*
 * Checks the plasma with adjustable numbers in two ways. At the default numbers, frames and
 * palette must equal those of the program's own Step and BandColour. At changed numbers, palette
 * entries are compared with listed values, and frames with Reference, which evaluates the same
 * formulas separately in wide integers. Both frame tests carry the frame counter and the
 * accumulator from one frame to the next, so an error in either reaches the later frames too.
 */
#include "plasma-palette/tunable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "plasma-palette/plasma_palette.h"

namespace plasma_palette {
namespace {

// Applies settings separated by single spaces on top of the defaults. After the last word find
// returns npos, which std::min turns into the string's size, so that word is still taken and the
// loop then ends. A refused word fails the test but does not stop the words after it.
pc::Numbers WithSettings(const std::string& settings) {
  pc::Numbers numbers(kNumbers);
  std::string error;
  for (std::size_t at = 0; at < settings.size();) {
    const std::size_t end = std::min(settings.find(' ', at), settings.size());
    EXPECT_TRUE(numbers.Set(settings.substr(at, end - at), &error)) << error;
    at = end + 1;
  }
  return numbers;
}

TEST(PlasmaPaletteTunable, AtTheOriginalNumbersEveryFrameIsTheProgramsOwn) {
  const SineTableType table = BuildSineTable();
  const pc::Numbers numbers(kNumbers);
  TunableFrames tunable;
  LoopState original_state, tuned_state;
  tuned_state.accumulator = static_cast<std::uint16_t>(numbers[kStart]);
  pc::Surface original{}, tuned{};
  // Frame goes on by 2 each time, so 70000 frames carry it through its 16-bit wrap twice, at the
  // 32768th and the 65536th step.
  for (int n = 0; n < 70000; ++n) {
    // Every byte value in turn, Esc's make code included.
    const auto port_byte = static_cast<std::uint8_t>(n * 37 + n / 256);
    const bool drawn = Step(table, original_state, port_byte, original);
    // On Esc's make code both must return false; the comparisons below still run, so state has to
    // agree after an undrawn frame as well.
    ASSERT_EQ(tunable.Step(numbers, tuned_state, port_byte, tuned), drawn) << "frame " << n;
    ASSERT_EQ(tuned_state.frame, original_state.frame) << "frame " << n;
    ASSERT_EQ(tuned_state.accumulator, original_state.accumulator) << "frame " << n;
    ASSERT_EQ(original, tuned) << "frame " << n;
  }
}

TEST(PlasmaPaletteTunable, TheOriginalStepsGiveTheProgramsPalette) {
  for (int band = 0; band < kBands; ++band) {
    for (int i = 0; i < kBandLength; ++i) {
      const Colour want = BandColour(band, i), got = TunableBandColour(band, i, 4, 2);
      EXPECT_EQ(got.r, want.r) << band << " " << i;
      EXPECT_EQ(got.g, want.g) << band << " " << i;
      EXPECT_EQ(got.b, want.b) << band << " " << i;
    }
  }
}

TEST(PlasmaPaletteTunable, ChangedPaletteSteps) {
  // (band, i, ramp, blue) -> (red, green, blue), from the bands' ramps.
  struct Case {
    int band, i, ramp, blue, r, g, b;
  };
  // Band 0, entry 15 with steps 3 and 1: red is 3 x 15 = 45 and blue is 16 x 1 - 1 x 15 = 1.
  const Case cases[] = {
      {0, 0, 3, 1, 0, 0, 16},   {0, 15, 3, 1, 45, 0, 1}, {1, 5, 3, 2, 30, 15, 0}, {3, 15, 2, 2, 30, 30, 30},
      {4, 10, 1, 0, 15, 5, 15}, {7, 15, 4, 3, 0, 0, 45}, {6, 15, 4, 2, 0, 0, 0},  {2, 7, 0, 3, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const Colour got = TunableBandColour(c.band, c.i, c.ramp, c.blue);
    EXPECT_EQ(got.r, c.r) << c.band << " " << c.i;
    EXPECT_EQ(got.g, c.g) << c.band << " " << c.i;
    EXPECT_EQ(got.b, c.b) << c.band << " " << c.i;
  }
}

// The frame loop step by step in wide arithmetic: each index reduced modulo
// 65536 where the program's 16-bit words wrap and then modulo the period,
// each shift a floor division.
struct Reference {
  std::vector<long long> table;
  std::vector<long long> v;
  explicit Reference(const pc::Numbers& n) {
    for (std::size_t i = 0; i < kNumbers.size(); ++i) v.push_back(n[i]);
    for (long long i = 0; i <= v[kPeriod]; ++i) {
      const long double x = ((static_cast<long double>(i) / v[kPeriod]) * 2) * std::numbers::pi_v<long double>;
      table.push_back(std::llround((std::sin(x) + 1) * v[kScale]));
    }
  }
  // The period is a power of two, so this modulo picks the same entry as the mask in Draw; the
  // table's last entry, at index period, is never reached.
  long long T(long long index) const { return table[static_cast<std::size_t>((index % 65536) % v[kPeriod])]; }
  long long Half(long long a, int s) const { return (a % 65536) >> s; }
  long long Frame(long long f, long long acc, int port, std::vector<int>* out) const {
    // Replaces the low byte and keeps the rest: 40960 with port byte 157 gives 41117.
    acc = (acc / 256) * 256 + port;
    for (long long r = 0; r < 200; ++r) {
      const long long row = T(v[kM1] * (v[kK1] * f + r)) + T(v[kM2] * ((f >> v[kS2]) + r)) +
                            T(Half(v[kK3] * f + r, static_cast<int>(v[kT3])));
      for (long long c = 320; c >= 1; --c) {
        const long long sum = acc + T(v[kM4] * ((f >> v[kS4]) + c)) + T(v[kM5] * (v[kK5] * f + c)) +
                              T(Half((f >> v[kS6]) + c, static_cast<int>(v[kT6]))) + row;
        // Wide arithmetic does not wrap here, so a larger sum would part from the 16-bit one
        // before the shift. The tightest case is start=53247: with port byte 157 it becomes 53149,
        // and six entries of at most 2048 bring it to 65437 at most.
        EXPECT_LT(sum, 65536);
        acc = sum >> v[kFeedback];
        out->push_back(static_cast<int>(acc % 256));
      }
    }
    return acc;
  }
};

TEST(PlasmaPaletteTunable, ChangedNumbersGiveTheFramesOfTheFormulas) {
  const SineTableType table = BuildSineTable();
  // With scale=0 the entries are all 0 and only the feedback is left: 41117 shifted right by 5
  // again and again gives 1284, 40, 1, 0, so the first pixels are 4, 40, 1, 0.
  const std::string cases[] = {
      "step=3",    "feedback=1",        "start=53247 scale=1024", "period=128", "m1=5 k1=7 s2=0",
      "k3=9 t3=4", "m4=3 s4=15 m5=300", "k5=1 s6=4 t6=0",         "scale=0",    "period=4096 scale=600",
  };
  for (const std::string& settings : cases) {
    const pc::Numbers numbers = WithSettings(settings);
    const Reference reference(numbers);
    TunableFrames tunable;
    LoopState state, original_state;
    state.accumulator = static_cast<std::uint16_t>(numbers[kStart]);
    long long f = 0, acc = numbers[kStart];
    pc::Surface tuned{}, original{};
    bool differs = false;  // from the program's own frames
    for (int frame = 1; frame <= 3; ++frame) {
      const auto port = static_cast<std::uint8_t>(0x9C + frame);
      ASSERT_TRUE(tunable.Step(numbers, state, port, tuned));
      Step(table, original_state, port, original);
      // The counter moves before the frame is drawn, as in Step: with step=3 the first frame uses
      // 3, not 0.
      f = (f + numbers[kStep]) % 65536;
      std::vector<int> want;
      acc = reference.Frame(f, acc, port, &want);
      for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(tuned[i], want[i]) << settings << ": frame " << frame << " offset " << i;
      }
      EXPECT_EQ(state.accumulator, acc) << settings;
      differs = differs || tuned != original;
    }
    // Guards against a setting that has no effect: at least one of the three frames must differ
    // from the program's own.
    EXPECT_TRUE(differs) << settings;
  }
}

}  // namespace
}  // namespace plasma_palette

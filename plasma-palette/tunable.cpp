/*
 * Draws plasma frames from a set of adjustable numbers in wrapping 16-bit arithmetic. Step
 * advances the loop state and hands it to Draw, which rebuilds the sine table if its numbers
 * changed and then fills the surface. The accumulator runs through all pixels and on into the next
 * frame, so pixels and frames must be computed in order.
 */
#include "plasma-palette/tunable.h"

#include <cmath>
#include <numbers>

#include "platform/pc/hardware.h"
#include "platform/pc/word16.h"

namespace plasma_palette {

using pc::UAdd16;
using pc::UMul16;
using pc::UWord;

std::vector<std::uint16_t> BuildSineTableOf(int period, int scale) {
  constexpr long double kPi = std::numbers::pi_v<long double>;
  std::vector<std::uint16_t> table(static_cast<std::size_t>(period) + 1);
  for (std::size_t i = 0; i < table.size(); ++i) {
    const long double x = ((static_cast<long double>(i) / period) * 2) * kPi;
    const long double v = (std::sin(x) + 1) * scale;
    // The sine plus 1 is never negative, so entries fit an unsigned word: a quarter period at
    // scale 1024 gives 2048.
    table[i] = static_cast<std::uint16_t>(std::nearbyint(v));
  }
  return table;
}

std::uint16_t TunableFrames::Draw(const pc::Numbers& n, std::uint16_t frame, std::uint16_t accumulator,
                                  std::uint8_t port_byte, pc::Surface& surface) {
  // The members start at 0 and -1, which no valid period or scale equals, so the first call builds
  // the table even for scale 0.
  if (table_period_ != n[kPeriod] || table_scale_ != n[kScale]) {
    table_ = BuildSineTableOf(n[kPeriod], n[kScale]);
    table_period_ = n[kPeriod];
    table_scale_ = n[kScale];
  }
  // Works as a modulo only because the period is a power of two: 512 gives 511.
  const auto mask = UWord(n[kPeriod] - 1);
  const auto t = [&](std::uint16_t index) { return table_[index & mask]; };
  const auto u = [&](NumberIndex i) { return UWord(n[i]); };
  const std::uint16_t f = frame;
  const int feedback = n[kFeedback];
  std::uint16_t acc = UWord((accumulator & 0xFF00u) | port_byte);
  std::uint8_t* out = surface.data();
  for (std::uint16_t r = 0; r < pc::kScreenHeight; ++r) {
    const std::uint16_t row_sum = UAdd16(
        UAdd16(t(UMul16(u(kM1), UAdd16(UMul16(u(kK1), f), r))), t(UMul16(u(kM2), UAdd16(UWord(f >> n[kS2]), r)))),
        t(UWord(UAdd16(UMul16(u(kK3), f), r) >> n[kT3])));
    // The column counter runs from 320 at the left edge down to 1.
    for (std::uint16_t c = pc::kScreenWidth; c != 0; --c) {
      const std::uint16_t p1 = t(UMul16(u(kM4), UAdd16(UWord(f >> n[kS4]), c)));
      const std::uint16_t p2 = t(UMul16(u(kM5), UAdd16(UMul16(u(kK5), f), c)));
      const std::uint16_t p3 = t(UWord(UAdd16(UWord(f >> n[kS6]), c) >> n[kT6]));
      // The shifted sum feeds the next pixel, and its low byte is the colour: 41117 plus six
      // entries of 1024 is 47261, shifted by 5 is 1476, stored as 196.
      acc = UWord(UAdd16(UAdd16(UAdd16(UAdd16(acc, p1), p2), p3), row_sum) >> feedback);
      *out++ = static_cast<std::uint8_t>(acc);
    }
  }
  return acc;
}

bool TunableFrames::Step(const pc::Numbers& n, LoopState& state, std::uint8_t port_byte, pc::Surface& surface) {
  state.frame = UAdd16(state.frame, UWord(n[kStep]));
  state.accumulator = UWord((state.accumulator & 0xFF00u) | port_byte);
  // By now the counter and the low byte have changed, but the surface keeps the previous frame.
  if (port_byte == pc::kEscMake) return false;
  state.accumulator = Draw(n, state.frame, state.accumulator, port_byte, surface);
  return true;
}

}  // namespace plasma_palette

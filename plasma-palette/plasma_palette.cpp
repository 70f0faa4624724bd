#include "plasma-palette/plasma_palette.h"

#include <cmath>
#include <numbers>

#include "platform/word16.h"

namespace plasma_palette {

SineTableType BuildSineTable() {
  // Extended precision where long double has it; double gives the same
  // entries (none lies near a half-way point).
  constexpr long double kPi = std::numbers::pi_v<long double>;
  SineTableType table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    const long double x = ((static_cast<long double>(i) / 512) * 2) * kPi;
    const long double v = (std::sin(x) + 1) * 1024;
    table[i] = static_cast<std::uint16_t>(std::nearbyint(v));  // the default mode: nearest, ties to even
  }
  return table;
}

std::uint16_t DrawFrame(const SineTableType& table, std::uint16_t frame, std::uint16_t accumulator,
                        std::uint8_t port_byte, pc::Surface& surface) {
  constexpr int kWidth = pc::kScreenWidth;
  const std::uint16_t f = frame;
  const auto t = [&table](unsigned index) { return table[index & kIndexMask]; };

  // The column terms depend on the frame and the column counter only; the
  // counter runs from 320 at the left edge down to 1 at the right.
  std::array<std::uint16_t, kWidth> column_terms;
  for (int x = 0; x < kWidth; ++x) {
    const std::uint16_t c = pc::UWord(kWidth - x);
    const unsigned p1 = t(4u * pc::UWord((f >> 2) + c));
    const unsigned p2 = t(2u * pc::UWord(2 * f + c));
    const unsigned p3 = t(pc::UWord((f >> 1) + c) >> 1);
    column_terms[x] = pc::UWord(static_cast<int>(p1 + p2 + p3));
  }

  std::uint16_t acc = static_cast<std::uint16_t>((accumulator & 0xFF00u) | port_byte);
  std::uint8_t* out = surface.data();
  std::array<std::uint16_t, kWidth> terms;
  for (int r = 0; r < pc::kScreenHeight; ++r, out += kWidth) {
    const unsigned r1 = t(4u * pc::UWord(2 * f + r));
    const unsigned r2 = t(8u * pc::UWord((f >> 1) + r));
    const unsigned r3 = t(pc::UWord(4 * f + r) >> 1);
    const std::uint16_t row_sum = pc::UWord(static_cast<int>(r1 + r2 + r3));
    // Everything but the accumulator is summed beside the serial chain...
    for (int x = 0; x < kWidth; ++x) terms[x] = pc::UAdd16(column_terms[x], row_sum);
    // ...so that each pixel adds one term to the previous pixel and shifts.
    for (int x = 0; x < kWidth; ++x) {
      acc = static_cast<std::uint16_t>(pc::UAdd16(acc, terms[x]) >> 5);
      out[x] = static_cast<std::uint8_t>(acc);
    }
  }
  return acc;
}

bool Step(const SineTableType& table, LoopState& state, std::uint8_t port_byte, pc::Surface& surface) {
  state.frame = pc::UAdd16(state.frame, 2);
  state.accumulator = static_cast<std::uint16_t>((state.accumulator & 0xFF00u) | port_byte);
  if (port_byte == kEscMake) return false;
  state.accumulator = DrawFrame(table, state.frame, state.accumulator, port_byte, surface);
  return true;
}

}  // namespace plasma_palette

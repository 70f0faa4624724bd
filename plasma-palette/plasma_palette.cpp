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
  const std::uint16_t* t = table.data();

  // The parts of the pixel indices that depend on the frame alone. Each index
  // is formed in 16 bits and cut to its low nine bits; a wider sum has the
  // same low nine bits, so the masks are taken on unsigned ints.
  const unsigned p1_base = 4u * static_cast<unsigned>(f >> 2);
  const unsigned p2_base = 4u * f;
  const unsigned half_f = f >> 1;

  std::uint16_t acc = static_cast<std::uint16_t>((accumulator & 0xFF00u) | port_byte);
  std::uint8_t* out = surface.data();
  for (unsigned r = 0; r < pc::kScreenHeight; ++r, out += kWidth) {
    const unsigned row_sum = t[(4u * pc::UWord(2 * f + r)) & kIndexMask] +
                             t[(8u * pc::UWord(half_f + r)) & kIndexMask] +
                             t[(pc::UWord(4 * f + r) >> 1) & kIndexMask];
    // The column counter runs from 320 at the left edge down to 1. The three
    // look-ups and their sum do not depend on the accumulator, so they run
    // beside the serial chain, which is one addition and one shift a pixel.
    for (int x = 0; x < kWidth; ++x) {
      const unsigned c = static_cast<unsigned>(kWidth - x);
      const unsigned term = t[(p1_base + 4 * c) & kIndexMask] + t[(p2_base + 2 * c) & kIndexMask] +
                            t[((half_f + c) >> 1) & kIndexMask] + row_sum;
      acc = static_cast<std::uint16_t>(pc::UWord(acc + term) >> 5);
      out[x] = static_cast<std::uint8_t>(acc);
    }
  }
  return acc;
}

bool Step(const SineTableType& table, LoopState& state, std::uint8_t port_byte, pc::Surface& surface) {
  state.frame = pc::UAdd16(state.frame, 2);
  state.accumulator = static_cast<std::uint16_t>((state.accumulator & 0xFF00u) | port_byte);
  if (port_byte == pc::kEscMake) return false;
  state.accumulator = DrawFrame(table, state.frame, state.accumulator, port_byte, surface);
  return true;
}

}  // namespace plasma_palette

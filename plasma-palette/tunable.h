// plasma-palette with its numbers as parameters: the table's period and
// scale, the frame step, the accumulator's start and feedback shift, the
// multipliers and shifts of the six index expressions, and the palette's
// steps. The same 16-bit arithmetic as DrawFrame, written plainly; the
// program runs it only while some number is changed.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "plasma-palette/plasma_palette.h"
#include "platform/base/numbers.h"
#include "platform/pc/surface.h"

namespace plasma_palette {

// In the order of kNumbers.
enum NumberIndex : std::size_t {
  kPeriod,
  kScale,
  kStep,
  kStart,
  kFeedback,
  kM1,
  kK1,
  kM2,
  kS2,
  kK3,
  kT3,
  kM4,
  kS4,
  kM5,
  kK5,
  kS6,
  kT6,
  kRamp,
  kBlue
};

// The pixel sum must never pass 16 bits (its shift is without sign): with
// entries up to 2 x 1024 and a feedback shift of 1 or more the accumulator
// stays below 12544, and a start below 53248 keeps the first pixel's sum
// below 65536. A ramp of 16 entries must stay within the DAC's 6 bits.
constexpr std::string_view NoWholeSum(int shift) {
  return shift == 0 ? "is 1 or more (a shift of 0 would carry the whole sum on and pass 16 bits)" : std::string_view{};
}
inline constexpr std::array<pc::Number, 19> kNumbers = {{
    {"period", "table entries a sine period; the indices are masked with period - 1", 512, 2, 4096,
     pc::PowerOfTwoLimit},
    {"scale", "table scale: entries are (sine + 1) times this", 1024, 0, 1024},
    {"step", "how far Frame goes on each frame", 2, 0, 65535},
    {"start", "the Accumulator before the first frame (A000h)", 40960, 0, 53247},
    {"feedback", "the pixel sum shifted right by this (divided by 32)", 5, 0, 15, NoWholeSum},
    {"m1", "R1's index: m1 x (k1 x Frame + r), the 4", 4, 0, 65535},
    {"k1", "R1's index: m1 x (k1 x Frame + r), the 2", 2, 0, 65535},
    {"m2", "R2's index: m2 x ((Frame shr s2) + r), the 8", 8, 0, 65535},
    {"s2", "R2's index: m2 x ((Frame shr s2) + r), the 1", 1, 0, 15},
    {"k3", "R3's index: (k3 x Frame + r) shr t3, the 4", 4, 0, 65535},
    {"t3", "R3's index: (k3 x Frame + r) shr t3, the 1", 1, 0, 15},
    {"m4", "P1's index: m4 x ((Frame shr s4) + c), the 4", 4, 0, 65535},
    {"s4", "P1's index: m4 x ((Frame shr s4) + c), the 2", 2, 0, 15},
    {"m5", "P2's index: m5 x (k5 x Frame + c), the 2", 2, 0, 65535},
    {"k5", "P2's index: m5 x (k5 x Frame + c), the 2", 2, 0, 65535},
    {"s6", "P3's index: ((Frame shr s6) + c) shr t6, the first 1", 1, 0, 15},
    {"t6", "P3's index: ((Frame shr s6) + c) shr t6, the second 1", 1, 0, 15},
    {"ramp", "palette: a band's ramp steps by this an entry, up to 15 times it (60)", 4, 0, 4},
    {"blue", "palette: the blue of bands 0 and 7 steps by this, from 16 times it (32)", 2, 0, 3},
}};

// Entry 16 * band + i of the palette the ramp and blue steps give; with 4 and
// 2, BandColour(band, i).
constexpr Colour TunableBandColour(int band, int i, int ramp, int blue) {
  const auto v = [](int x) { return static_cast<std::uint8_t>(x); };
  const int top = 15 * ramp;
  switch (band) {
    case 0: return {v(ramp * i), 0, v(16 * blue - blue * i)};
    case 1: return {v(top - ramp * i), v(ramp * i), 0};
    case 2: return {0, v(top), v(ramp * i)};
    case 3: return {v(ramp * i), v(top), v(top)};
    case 4: return {v(top), v(top - ramp * i), v(top)};
    case 5: return {v(top), 0, v(top - ramp * i)};
    case 6: return {v(top - ramp * i), 0, 0};
    default: return {0, 0, v(blue * i)};
  }
}

// SetUpPalette with the palette's numbers: the same 1024 port writes in the
// same order.
template <typename PortOutFn>
void SetUpTunablePalette(PortOutFn&& port_out, const pc::Numbers& n) {
  for (int i = 0; i < kBandLength; ++i) {
    for (int band = 0; band < kBands; ++band) {
      const Colour c = TunableBandColour(band, i, n[kRamp], n[kBlue]);
      SetColor(port_out, static_cast<std::uint8_t>(kBandLength * band + i), c.r, c.g, c.b);
    }
  }
}

// The frames with the numbers given; the table follows the period and scale.
class TunableFrames {
 public:
  // One pass of the frame loop, as Step: Frame goes on by the step, the port
  // byte becomes the accumulator's low byte and, unless it is Esc's make
  // code, the frame is drawn. False when the loop ends.
  bool Step(const pc::Numbers& numbers, LoopState& state, std::uint8_t port_byte, pc::Surface& surface);
  // One frame, as DrawFrame: returns the accumulator after its last pixel.
  std::uint16_t Draw(const pc::Numbers& numbers, std::uint16_t frame, std::uint16_t accumulator, std::uint8_t port_byte,
                     pc::Surface& surface);

 private:
  std::vector<std::uint16_t> table_;
  int table_period_ = 0, table_scale_ = -1;  // what table_ was built for
};

// Entries 0..period: (sin(i / period x 2 x pi) + 1) times `scale`, rounded
// to nearest, as BuildSineTable.
std::vector<std::uint16_t> BuildSineTableOf(int period, int scale);

}  // namespace plasma_palette

// plasma-fixed with its numbers as parameters: the weights, the factors and
// divisors of the six index expressions, the square's side, the table's scale
// and the colour's shift. The same 16-bit arithmetic as DrawFrame, written
// plainly; the program runs it only while some number is changed.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "plasma-fixed/plasma_fixed.h"
#include "platform/base/numbers.h"
#include "platform/pc/surface.h"

namespace plasma_fixed {

// In the order of kNumbers.
enum NumberIndex : std::size_t {
  kW1,
  kW2,
  kW3,
  kW4,
  kW5,
  kW6,
  kK1,
  kK2,
  kD1,
  kD2,
  kK3,
  kK4,
  kD3,
  kSize,
  kScale,
  kShift
};

// Weights, factors and divisors are 16-bit operands: every 16-bit value keeps
// the wrap-around the frames rely on, but a divisor of 0 divides by nothing.
inline constexpr int kMin16 = -32768, kMax16 = 32767;
inline constexpr std::array<pc::Number, 16> kNumbers = {{
    {"w1", "weight of column term c, index 4x + Frame", 20, kMin16, kMax16},
    {"w2", "weight of column term b, index 4 Frame + x", 30, kMin16, kMax16},
    {"w3", "weight of column term a, index x div 4 + Frame div 4", 50, kMin16, kMax16},
    {"w4", "weight of row term e, index 6y + Frame", 40, kMin16, kMax16},
    {"w5", "weight of row term d, index 6 Frame + y", 40, kMin16, kMax16},
    {"w6", "weight of row term f, index Frame div 6 + y", 20, kMin16, kMax16},
    {"k1", "factor of x in column term c (the 4 of 4x)", 4, kMin16, kMax16},
    {"k2", "factor of Frame in column term b (the 4 of 4 Frame)", 4, kMin16, kMax16},
    {"d1", "divisor of x in column term a (the 4 of x div 4)", 4, 1, kMax16},
    {"d2", "divisor of Frame in column term a (the 4 of Frame div 4)", 4, 1, kMax16},
    {"k3", "factor of y in row term e (the 6 of 6y)", 6, kMin16, kMax16},
    {"k4", "factor of Frame in row term d (the 6 of 6 Frame)", 6, kMin16, kMax16},
    {"d3", "divisor of Frame in row term f (the 6 of Frame div 6)", 6, 1, kMax16},
    {"size", "side of the square drawn at the top left, in pixels", 101, 1, 200},
    {"scale", "table scale: entry i is the sine of i degrees times this", 1024, 1, kMax16},
    {"shift", "colour: the 16-bit sum shifted right by this, its low 8 bits", 10, 0, 15},
}};

// The frames with the numbers given; the table follows the scale.
class TunableFrames {
 public:
  void Draw(const pc::Numbers& numbers, std::int16_t frame, pc::Surface& surface);

 private:
  SineTableType table_{};
  int table_scale_ = 0;  // the scale table_ was built for; 0: none yet
};

// Entry i: sin(Rad(i)) times `scale`, truncated toward zero, as BuildSineTable.
SineTableType BuildScaledSineTable(int scale);

}  // namespace plasma_fixed

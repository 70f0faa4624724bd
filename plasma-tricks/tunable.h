// plasma-tricks with its numbers as parameters: the six weights, the seven
// shifts of the index expressions, the table's period and scale and the
// colour's shift. The same 16-bit arithmetic as DrawFrame, written plainly;
// the program runs it only while some number is changed.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "plasma-tricks/plasma_tricks.h"
#include "platform/base/numbers.h"
#include "platform/pc/surface.h"

namespace plasma_tricks {

// In the order of kNumbers.
enum NumberIndex : std::size_t {
  kW1,
  kW2,
  kW3,
  kW4,
  kW5,
  kW6,
  kS1,
  kS2,
  kS3,
  kS4,
  kS5,
  kS6,
  kS7,
  kPeriod,
  kScale,
  kShift
};

// Weights are 16-bit operands, shifts shift a 16-bit word, and the period
// must stay a power of two: every index wraps with a mask of period - 1.
inline constexpr int kMin16 = -32768, kMax16 = 32767;
inline constexpr std::array<pc::Number, 16> kNumbers = {{
    {"w1", "weight of column term 1, index (Frame shr 2) + (x shr 2)", 50, kMin16, kMax16},
    {"w2", "weight of column term 2, index (Frame shl 2) + x", 30, kMin16, kMax16},
    {"w3", "weight of column term 3, index (x shl 2) + Frame", 20, kMin16, kMax16},
    {"w4", "weight of row term 1, index (Frame shr 3) + y", 20, kMin16, kMax16},
    {"w5", "weight of row term 2, index (Frame shl 3) + y", 40, kMin16, kMax16},
    {"w6", "weight of row term 3, index (y shl 3) + Frame", 40, kMin16, kMax16},
    {"s1", "column term 1: Frame shifted right by this (Frame div 4)", 2, 0, 15},
    {"s2", "column term 1: x shifted right by this (x div 4)", 2, 0, 15},
    {"s3", "column term 2: Frame shifted left by this (4 Frame)", 2, 0, 15},
    {"s4", "column term 3: x shifted left by this (4x)", 2, 0, 15},
    {"s5", "row term 1: Frame shifted right by this (Frame div 8)", 3, 0, 15},
    {"s6", "row term 2: Frame shifted left by this (8 Frame)", 3, 0, 15},
    {"s7", "row term 3: y shifted left by this (8y)", 3, 0, 15},
    {"period", "table entries a sine period; the indices are masked with period - 1", 512, 2, 4096,
     pc::PowerOfTwoLimit},
    {"scale", "table scale: entries are the sine times this", 1024, 1, kMax16},
    {"shift", "colour: the 16-bit sum shifted right by this, its low 8 bits", 10, 0, 15},
}};

// The frames with the numbers given; the table follows the period and scale.
class TunableFrames {
 public:
  void Draw(const pc::Numbers& numbers, std::uint16_t frame, pc::Surface& surface);

 private:
  std::vector<std::int16_t> table_;
  int table_period_ = 0, table_scale_ = 0;  // what table_ was built for
};

// Entries 0..period: sin(Rad(i) / period * 360) times `scale`, truncated
// toward zero, as BuildSineTable.
std::vector<std::int16_t> BuildSineTableOf(int period, int scale);

}  // namespace plasma_tricks

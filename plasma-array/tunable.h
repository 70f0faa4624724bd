// plasma-array with its numbers as parameters: the weights, the factors and
// divisors of the six index expressions and the square's side. The same real
// arithmetic as DrawFrame (each sum stored as a Real40, the total truncated),
// written plainly; the program runs it only while some number is changed.
#pragma once

#include <array>
#include <cstdint>

#include "plasma-array/plasma_array.h"
#include "platform/base/numbers.h"
#include "platform/pc/surface.h"

namespace plasma_array {

// In the order of kNumbers: E1 to E6's weights, then the index expressions'
// factors and divisors.
enum NumberIndex : std::size_t { kW1, kW2, kW3, kW4, kW5, kW6, kK1, kK2, kD1, kD2, kK3, kK4, kD3, kSize };

// The indices are 16-bit expressions: every 16-bit factor keeps their wrap,
// but a divisor of 0 divides by nothing. A weight of 16 bits times a 40-bit
// entry is still exact in the working format.
inline constexpr int kMin16 = -32768, kMax16 = 32767;
inline constexpr std::array<pc::Number, 14> kNumbers = {{
    {"w1", "weight of E1 in ColumnSum, index 4x + Frame", 20, kMin16, kMax16},
    {"w2", "weight of E2 in ColumnSum, index 4 Frame + x", 30, kMin16, kMax16},
    {"w3", "weight of E3 in ColumnSum, index x div 4 + Frame div 4", 50, kMin16, kMax16},
    {"w4", "weight of E4 in RowSum, index 6y + Frame", 40, kMin16, kMax16},
    {"w5", "weight of E5 in RowSum, index 6 Frame + y", 40, kMin16, kMax16},
    {"w6", "weight of E6 in RowSum, index Frame div 6 + y", 20, kMin16, kMax16},
    {"k1", "factor of x in E1's index (the 4 of 4x)", 4, kMin16, kMax16},
    {"k2", "factor of Frame in E2's index (the 4 of 4 Frame)", 4, kMin16, kMax16},
    {"d1", "divisor of x in E3's index (the 4 of x div 4)", 4, 1, kMax16},
    {"d2", "divisor of Frame in E3's index (the 4 of Frame div 4)", 4, 1, kMax16},
    {"k3", "factor of y in E4's index (the 6 of 6y)", 6, kMin16, kMax16},
    {"k4", "factor of Frame in E5's index (the 6 of 6 Frame)", 6, kMin16, kMax16},
    {"d3", "divisor of Frame in E6's index (the 6 of Frame div 6)", 6, 1, kMax16},
    {"size", "side of the square drawn at the top left, in pixels", 101, 1, 200},
}};

// One frame with the numbers given, from the program's table.
void DrawTunableFrame(const pc::Numbers& numbers, const SineTableType& table, std::int16_t frame, pc::Surface& surface);

}  // namespace plasma_array

/*
 * Draws the plasma square from numbers given at run time, keeping a sine table between frames and
 * adding, for each pixel, three weighted entries for its column and three for its row.
 */
#include "plasma-fixed/tunable.h"

#include <cmath>

#include "platform/pc/word16.h"
#include "video/degrees.h"
#include "video/video.h"

namespace plasma_fixed {
namespace {

using pc::Add16;
using pc::Mul16;
using pc::Word;

// A number as the 16-bit operand it is (its range keeps it within one).
std::int16_t Operand(const pc::Numbers& n, NumberIndex i) { return Word(n[i]); }

}  // namespace

SineTableType BuildScaledSineTable(int scale) {
  SineTableType table{};
  for (int i = 0; i <= 360; ++i) {
    const Real40::Working r = Rad(i).Load();
    // At scale 1024, entry 1 is 17 (from 17.87) and entry 359 is -17, not -18.
    table[i] = static_cast<std::int16_t>(std::trunc(std::sin(r) * scale));
  }
  return table;
}

void TunableFrames::Draw(const pc::Numbers& n, std::int16_t frame, pc::Surface& surface) {
  // The scale's range starts at 1, so the initial 0 never matches and the first call builds the
  // table.
  if (table_scale_ != n[kScale]) {
    table_ = BuildScaledSineTable(n[kScale]);
    table_scale_ = n[kScale];
  }
  const auto entry = [&](std::int16_t index) { return table_[DegreeIndex(index)]; };
  const auto term = [&](NumberIndex weight, std::int16_t index) { return Mul16(Operand(n, weight), entry(index)); };
  // The divisors' ranges start at 1, which rules out dividing by zero.
  const std::int16_t k1 = Operand(n, kK1), k2 = Operand(n, kK2), d1 = Operand(n, kD1), d2 = Operand(n, kD2);
  const std::int16_t k3 = Operand(n, kK3), k4 = Operand(n, kK4), d3 = Operand(n, kD3);
  const int side = n[kSize], shift = n[kShift];
  for (std::int16_t x = 0; x < side; ++x) {
    // Nothing here depends on y, so one sum serves the whole column.
    const std::int16_t column_sum = Add16(Add16(term(kW3, Add16(Word(frame / d2), Word(x / d1))),  //
                                                term(kW2, Add16(Mul16(k2, frame), x))),
                                          term(kW1, Add16(Mul16(k1, x), frame)));
    for (std::int16_t y = 0; y < side; ++y) {
      const std::int16_t row_sum = Add16(Add16(term(kW5, Add16(Mul16(k4, frame), y)),  //
                                               term(kW4, Add16(Mul16(k3, y), frame))),
                                         term(kW6, Add16(Word(frame / d3), y)));
      // Taking the sum as unsigned before the shift brings in zeros: with shift 10, a sum of -1
      // becomes 65535 and gives colour 63.
      PutPixel(x, y, static_cast<std::uint8_t>(pc::UWord(column_sum + row_sum) >> shift), surface);
    }
  }
}

}  // namespace plasma_fixed

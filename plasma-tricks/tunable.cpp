/*
 * Draws a frame from numbers that can change between calls. The sine table is kept from one Draw
 * to the next and rebuilt only for a new period or scale; the column sums are formed once a frame,
 * so that a pixel costs one addition and a shift.
 */
#include "plasma-tricks/tunable.h"

#include <cmath>

#include "platform/pc/word16.h"
#include "video/video.h"

namespace plasma_tricks {

using pc::UAdd16;
using pc::UMul16;
using pc::UWord;

std::vector<std::int16_t> BuildSineTableOf(int period, int scale) {
  std::vector<std::int16_t> table(static_cast<std::size_t>(period) + 1);
  for (int i = 0; i <= period; ++i) {
    const Real40::Working angle = Rad(i).Load() / period * 360;
    // Truncation goes toward zero on both sides: for 512 and 1024, entry 64 is 724 (from 724.08)
    // and entry 511 is -12 (from -12.57).
    table[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::trunc(std::sin(angle) * scale));
  }
  return table;
}

void TunableFrames::Draw(const pc::Numbers& n, std::uint16_t frame, pc::Surface& surface) {
  // The remembered period starts at 0, below the smallest one allowed, so the first Draw builds
  // the table.
  if (table_period_ != n[kPeriod] || table_scale_ != n[kScale]) {
    table_ = BuildSineTableOf(n[kPeriod], n[kScale]);
    table_period_ = n[kPeriod];
    table_scale_ = n[kScale];
  }
  const auto mask = UWord(n[kPeriod] - 1);
  // A weighted entry: the low 16 bits of the product, as a 16-bit multiply.
  const auto term = [&](NumberIndex weight, std::uint16_t index) {
    return UMul16(UWord(n[weight]), UWord(table_[index & mask]));
  };
  const auto shr = [&](std::uint16_t v, NumberIndex s) { return UWord(v >> n[s]); };
  // The shift is done in int, where even 65535 << 15 fits; UWord then keeps the low 16 bits.
  const auto shl = [&](std::uint16_t v, NumberIndex s) { return UWord(v << n[s]); };
  ColumnSumsType columns{};
  for (std::uint16_t x = 0; x < pc::kScreenWidth; ++x) {
    columns[x] = UAdd16(UAdd16(term(kW1, UAdd16(shr(frame, kS1), shr(x, kS2))), term(kW2, UAdd16(shl(frame, kS3), x))),
                        term(kW3, UAdd16(shl(x, kS4), frame)));
  }
  const int shift = n[kShift];
  std::uint8_t* out = surface.data();
  for (std::uint16_t y = 0; y < pc::kScreenHeight; ++y) {
    const std::uint16_t row_sum =
        UAdd16(UAdd16(term(kW4, UAdd16(shr(frame, kS5), y)), term(kW5, UAdd16(shl(frame, kS6), y))),
               term(kW6, UAdd16(shl(y, kS7), frame)));
    for (int x = 0; x < pc::kScreenWidth; ++x) {
      // The cast keeps the low 8 bits: 58476 gives 57 at shift 10, but 14619 at shift 2, stored as
      // 27.
      out[x] = static_cast<std::uint8_t>(UAdd16(columns[static_cast<std::size_t>(x)], row_sum) >> shift);
    }
    out += pc::kScreenWidth;
  }
}

}  // namespace plasma_tricks

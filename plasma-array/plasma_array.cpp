#include "plasma-array/plasma_array.h"

#include <cmath>
#include <cstdint>

#include "platform/word16.h"
#include "video/degrees.h"
#include "video/video.h"

namespace plasma_array {
namespace {

using pc::Add16;
using pc::Mul16;
using pc::Word;
using W = Real40::Working;

// The table as doubles, which hold every Real40 exactly, so reading from it
// is the exact load into the working format; DrawFrame fills one per frame.
using LoadedTable = std::array<double, 361>;

// The three table indices of a column's share and of a row's share, each a
// 16-bit expression read through DegreeIndex.
struct Indices {
  std::int16_t a, b, c;
};

inline Indices ColumnIndices(std::int16_t frame, std::int16_t x) {
  return {DegreeIndex(Add16(Mul16(4, x), frame)),  //
          DegreeIndex(Add16(Mul16(4, frame), x)),  //
          DegreeIndex(Add16(Word(x / 4), Word(frame / 4)))};
}

inline Indices RowIndices(std::int16_t frame, std::int16_t y) {
  return {DegreeIndex(Add16(Mul16(6, y), frame)),  //
          DegreeIndex(Add16(Mul16(6, frame), y)),  //
          DegreeIndex(Add16(Word(frame / 6), y))};
}

// The sums before their store, in the working format and in this order. The
// products are exact: a 40-bit entry times a weight of at most 6 bits.
inline W ColumnValue(W e1, W e2, W e3) { return (20 * e1 + 30 * e2) + 50 * e3; }
inline W RowValue(W e4, W e5, W e6) { return (40 * e4 + 40 * e5) + 20 * e6; }

// The colour rule read from the bits of the working value.
std::uint8_t ExactColour(W total) {
  const real40::Parts p = real40::Split(total);
  if (p.zero || p.exponent < 0) return 0;  // |total| < 1
  if (p.exponent > 30) return 0;           // 80000000h: beyond 32 bits, or -2^31 itself
  const auto magnitude = static_cast<std::uint32_t>(p.significand >> (63 - p.exponent));
  return static_cast<std::uint8_t>(p.negative ? 0u - magnitude : magnitude);
}

// Taken out of line so that the hot loop need not keep the total for it.
[[gnu::noinline]] std::uint8_t ExactColourOfSum(double column_sum, double row_sum) {
  return ExactColour(W{column_sum} + W{row_sum});
}

// The colour from the total rounded to the nearest double d. That truncates
// to the same integer unless its rounding carried the total up to a whole
// number, so a d that is a whole number (or lies outside the 32-bit range) is
// left to the exact rule: false.
inline bool QuickColour(double d, std::uint8_t* colour) {
  if (!(d > -2147483648.0 && d < 2147483648.0)) return false;
  const auto i = static_cast<std::int32_t>(d);
  if (static_cast<double>(i) == d) return false;
  *colour = static_cast<std::uint8_t>(static_cast<std::uint32_t>(i));
  return true;
}

// The colour of a pixel from its two stored sums, added in the working format.
inline std::uint8_t ColourOfSum(double column_sum, double row_sum) {
  std::uint8_t colour;
  if (QuickColour(static_cast<double>(W{column_sum} + W{row_sum}), &colour)) return colour;
  return ExactColourOfSum(column_sum, row_sum);
}

}  // namespace

std::uint8_t Colour(Real40::Working total) {
  std::uint8_t colour;
  if (total > -0x1p31 && total < 0x1p31 && QuickColour(static_cast<double>(total), &colour)) return colour;
  return ExactColour(total);
}

SineTableType BuildSineTable() {
  SineTableType table{};
  for (int i = 0; i <= 360; ++i) table[i] = Real40::Store(std::sin(Rad(i).Load()));
  return table;
}

void DrawFrame(const SineTableType& table, std::int16_t frame, pc::Surface& surface) {
  LoadedTable t;
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = real40::ToDouble(table[i]);
  for (std::int16_t x = 0; x < kSquare; ++x) {
    const Indices ci = ColumnIndices(frame, x);
    const double column_sum = real40::RoundToReal40AsDouble(ColumnValue(t[ci.a], t[ci.b], t[ci.c]));
    for (std::int16_t y = 0; y < kSquare; ++y) {
      // The row's share is evaluated and stored afresh for every pixel.
      const Indices ri = RowIndices(frame, y);
      const double row_sum = real40::RoundToReal40AsDouble(RowValue(t[ri.a], t[ri.b], t[ri.c]));
      PutPixel(x, y, ColourOfSum(column_sum, row_sum), surface);
    }
  }
}

Real40 ColumnSum(const SineTableType& table, std::int16_t frame, std::int16_t x) {
  const Indices i = ColumnIndices(frame, x);
  return Real40::Store(ColumnValue(table[i.a].Load(), table[i.b].Load(), table[i.c].Load()));
}

Real40 RowSum(const SineTableType& table, std::int16_t frame, std::int16_t y) {
  const Indices i = RowIndices(frame, y);
  return Real40::Store(RowValue(table[i.a].Load(), table[i.b].Load(), table[i.c].Load()));
}

std::uint8_t PixelColour(const SineTableType& table, std::int16_t frame, std::int16_t x, std::int16_t y) {
  return Colour(ColumnSum(table, frame, x).Load() + RowSum(table, frame, y).Load());
}

}  // namespace plasma_array

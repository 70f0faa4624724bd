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

// The table in the working format. Every value it holds is a Real40, so
// reading from it is the exact load; DrawFrame fills one per frame.
using WorkingTable = std::array<W, 361>;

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

// The low 8 bits of the total truncated toward zero to a 32-bit integer,
// read from the bits of the working value. A total outside the 32-bit range
// gives the integer 80000000h, as the x87 integer store does with its
// invalid-operation exception masked; with a table of sines the total lies
// within +-200, so that case only arises for other tables.
inline std::uint8_t Colour(W total) {
  const real40::Parts p = real40::Split(total);
  if (p.zero || p.exponent < 0) return 0;  // |total| < 1
  if (p.exponent > 30) return 0;           // low 8 bits of 80000000h
  const std::uint32_t magnitude = static_cast<std::uint32_t>(p.significand >> (63 - p.exponent));
  return static_cast<std::uint8_t>(p.negative ? 0u - magnitude : magnitude);
}

}  // namespace

SineTableType BuildSineTable() {
  SineTableType table{};
  for (int i = 0; i <= 360; ++i) table[i] = Real40::Store(std::sin(Rad(i).Load()));
  return table;
}

void DrawFrame(const SineTableType& table, std::int16_t frame, pc::Surface& surface) {
  WorkingTable t;
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = table[i].Load();
  for (std::int16_t x = 0; x < kSquare; ++x) {
    const Indices ci = ColumnIndices(frame, x);
    const W column_sum = real40::RoundToReal40(ColumnValue(t[ci.a], t[ci.b], t[ci.c]));
    for (std::int16_t y = 0; y < kSquare; ++y) {
      // The row's share is evaluated and stored afresh for every pixel.
      const Indices ri = RowIndices(frame, y);
      const W row_sum = real40::RoundToReal40(RowValue(t[ri.a], t[ri.b], t[ri.c]));
      PutPixel(x, y, Colour(column_sum + row_sum), surface);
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

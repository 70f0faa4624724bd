#include "plasma-fixed/plasma_fixed.h"

#include <cmath>

#include "platform/word16.h"
#include "video/degrees.h"
#include "video/video.h"

namespace plasma_fixed {
namespace {

using pc::Add16;
using pc::Mul16;
using pc::Word;

// Weighted sum of three table entries, every product and sum in 16 bits.
inline std::int16_t Sum3(const SineTableType& t, std::int16_t w1, std::int16_t i1, std::int16_t w2, std::int16_t i2,
                         std::int16_t w3, std::int16_t i3) {
  return Add16(Add16(Mul16(w1, t[DegreeIndex(i1)]), Mul16(w2, t[DegreeIndex(i2)])), Mul16(w3, t[DegreeIndex(i3)]));
}

inline std::int16_t ColumnSum(const SineTableType& t, std::int16_t frame, std::int16_t x) {
  return Sum3(t, 50, Add16(Word(frame / 4), Word(x / 4)),  //
              30, Add16(Mul16(4, frame), x),               //
              20, Add16(Mul16(4, x), frame));
}

// The table indices of a row's three terms; they depend on Frame and y alone.
struct RowIndices {
  std::uint16_t d, e, f;
};

inline RowIndices IndicesOfRow(std::int16_t frame, std::int16_t y) {
  return {static_cast<std::uint16_t>(DegreeIndex(Add16(Mul16(6, frame), y))),
          static_cast<std::uint16_t>(DegreeIndex(Add16(Mul16(6, y), frame))),
          static_cast<std::uint16_t>(DegreeIndex(Add16(Word(frame / 6), y)))};
}

// The row's share: three table reads, three products, two additions.
inline std::int16_t RowSum(const SineTableType& t, const RowIndices& i) {
  return Add16(Add16(Mul16(40, t[i.d]), Mul16(40, t[i.e])), Mul16(20, t[i.f]));
}

// The 16-bit pattern of the sum, logically shifted right by 10: 0..63.
inline std::uint8_t Colour(std::int16_t column_sum, std::int16_t row_sum) {
  return static_cast<std::uint8_t>(pc::UWord(column_sum + row_sum) >> 10);
}

}  // namespace

SineTableType BuildSineTable() {
  SineTableType table{};
  for (int i = 0; i <= 360; ++i) {
    const Real40::Working r = Rad(i).Load();
    table[i] = static_cast<std::int16_t>(std::trunc(std::sin(r) * 1024));
  }
  return table;
}

void DrawFrame(const SineTableType& table, std::int16_t frame, pc::Surface& surface) {
  // The divisions of the row indices are done once a frame, not once a pixel.
  std::array<RowIndices, kSquare> rows;
  for (std::int16_t y = 0; y < kSquare; ++y) rows[y] = IndicesOfRow(frame, y);
  for (std::int16_t x = 0; x < kSquare; ++x) {
    const std::int16_t column_sum = ColumnSum(table, frame, x);
    for (std::int16_t y = 0; y < kSquare; ++y) {
      // The row's share is evaluated afresh for every pixel.
      PutPixel(x, y, Colour(column_sum, RowSum(table, rows[y])), surface);
    }
  }
}

std::uint8_t PixelColour(const SineTableType& table, std::int16_t frame, std::int16_t x, std::int16_t y) {
  return Colour(ColumnSum(table, frame, x), RowSum(table, IndicesOfRow(frame, y)));
}

}  // namespace plasma_fixed

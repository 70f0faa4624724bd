#include "plasma-tricks/plasma_tricks.h"

#include <cmath>

#include "platform/word16.h"
#include "video/video.h"

namespace plasma_tricks {
namespace {

using pc::UWord;

// A 16-bit index expression, wrapped, keeps its low nine bits: 0..511.
constexpr std::uint16_t Index(std::uint16_t value) { return value & 511; }

// 16-bit sum of three weighted entries. The products and the sum are formed
// in int, where they cannot overflow (at most 100 * 1024 in magnitude), and
// then wrapped once, which gives the same 16 bits as wrapping every step.
inline std::uint16_t Sum3(const SineTableType& t, int w1, std::uint16_t i1, int w2, std::uint16_t i2, int w3,
                          std::uint16_t i3) {
  return UWord(w1 * t[Index(i1)] + w2 * t[Index(i2)] + w3 * t[Index(i3)]);
}

// The row loop is compiled for each of these instruction sets and the widest
// that the processor has is picked when the program starts: 32 pixels a step
// with AVX-512, 16 with AVX2, 8 with the SSE2 of every x86-64.
#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define PLASMA_WIDEST_VECTORS __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#endif
#endif
#ifndef PLASMA_WIDEST_VECTORS
#define PLASMA_WIDEST_VECTORS
#endif

// The top six bits of the 16-bit sum: a logical shift of the unsigned word.
inline std::uint8_t Colour(std::uint16_t column_sum, std::uint16_t row_sum) {
  return static_cast<std::uint8_t>(UWord(column_sum + row_sum) >> 10);
}

}  // namespace

SineTableType BuildSineTable() {
  SineTableType table{};
  for (int i = 0; i <= 512; ++i) {
    // Rad(i) / 512 * 360 is 2 pi i / 512; the quotient first, as written.
    const Real40::Working angle = Rad(i).Load() / 512 * 360;
    table[i] = static_cast<std::int16_t>(std::trunc(std::sin(angle) * 1024));
  }
  return table;
}

ColumnSumsType ColumnSums(const SineTableType& table, std::uint16_t frame) {
  ColumnSumsType sums{};
  for (std::uint16_t x = 0; x < pc::kScreenWidth; ++x) {
    sums[x] = Sum3(table, 50, UWord((frame >> 2) + (x >> 2)),  //
                   30, UWord((frame << 2) + x),                 //
                   20, UWord((x << 2) + frame));
  }
  return sums;
}

std::uint16_t RowSum(const SineTableType& table, std::uint16_t frame, std::uint16_t y) {
  return Sum3(table, 20, UWord((frame >> 3) + y),  //
              40, UWord((frame << 3) + y),         //
              40, UWord((y << 3) + frame));
}

PLASMA_WIDEST_VECTORS void DrawFrame(const SineTableType& table, std::uint16_t frame, pc::Surface& surface) {
  // A local copy: the byte stores below cannot touch it, so the row loop
  // needs no overlap check and compiles to straight vector code.
  const ColumnSumsType columns = ColumnSums(table, frame);
  std::uint8_t* out = surface.data();  // the running screen offset
  for (std::uint16_t y = 0; y < pc::kScreenHeight; ++y) {
    const std::uint16_t row_sum = RowSum(table, frame, y);
    for (int x = 0; x < pc::kScreenWidth; ++x) out[x] = Colour(columns[x], row_sum);
    out += pc::kScreenWidth;
  }
}

}  // namespace plasma_tricks

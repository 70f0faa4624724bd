#include "plasma-fixed/plasma_fixed.h"

#include <algorithm>
#include <cmath>


#include "platform/pc/word16.h"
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

// The row's share: three table reads, three products, two additions, with
// the three indices (one division by 6, three by 360) formed afresh.
inline std::int16_t RowSum(const SineTableType& t, std::int16_t frame, std::int16_t y) {
  return Sum3(t, 40, Add16(Mul16(6, frame), y),  //
              40, Add16(Mul16(6, y), frame),     //
              20, Add16(Word(frame / 6), y));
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

void DrawFramePlain(const SineTableType& table, std::int16_t frame, pc::Surface& surface) {
  for (std::int16_t x = 0; x < kSquare; ++x) {
    const std::int16_t column_sum = ColumnSum(table, frame, x);
    for (std::int16_t y = 0; y < kSquare; ++y) {
      // The row's share is evaluated afresh for every pixel.
      PutPixel(x, y, Colour(column_sum, RowSum(table, frame, y)), surface);
    }
  }
}

#ifdef PLASMA_DEGREE_INDEX_AVX2
#define PLASMA_FIXED_AVX2 1
namespace {

constexpr int kLanes = 16;  // rows a vector

[[gnu::target("avx2")]] void DegreeIndicesAvx2(const std::int16_t* in, std::int16_t* out) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                      DegreeIndexOf16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in))));
}

// The same frame with the row indices of sixteen pixels of a column formed
// at once; the look-ups, products and sums follow one pixel at a time. A
// column's indices are all formed before its first look-up, so that the
// look-ups never wait for the vector stores that hold them.
[[gnu::target("avx2")]] void DrawFrameAvx2(const SineTableType& table, std::int16_t frame, pc::Surface& surface) {
  constexpr int kBlocks = (kSquare + kLanes - 1) / kLanes;
  const __m256i lanes = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  // Row y in entry y; the rows beyond 100 are formed and not drawn.
  alignas(32) std::uint16_t d[kBlocks * kLanes], e[kBlocks * kLanes], f[kBlocks * kLanes];
  for (std::int16_t x = 0; x < kSquare; ++x) {
    const std::int16_t column_sum = ColumnSum(table, frame, x);
    for (int block = 0; block < kBlocks; ++block) {
      const __m256i y = _mm256_add_epi16(_mm256_set1_epi16(Word(kLanes * block)), lanes);
      const __m256i six_y = _mm256_mullo_epi16(y, _mm256_set1_epi16(6));
      const auto at = [block](std::uint16_t* a) { return reinterpret_cast<__m256i*>(a + kLanes * block); };
      _mm256_store_si256(at(d), DegreeIndexOf16(_mm256_add_epi16(_mm256_set1_epi16(Mul16(6, frame)), y)));
      _mm256_store_si256(at(e), DegreeIndexOf16(_mm256_add_epi16(six_y, _mm256_set1_epi16(frame))));
      _mm256_store_si256(at(f), DegreeIndexOf16(_mm256_add_epi16(_mm256_set1_epi16(Word(frame / 6)), y)));
    }
#pragma GCC unroll 4
    for (std::int16_t y = 0; y < kSquare; ++y) {
      const std::int16_t row_sum =
          Add16(Add16(Mul16(40, table[d[y]]), Mul16(40, table[e[y]])), Mul16(20, table[f[y]]));
      PutPixel(x, y, Colour(column_sum, row_sum), surface);
    }
  }
}

}  // namespace
#endif

bool DegreeIndices16(const std::int16_t* in, std::int16_t* out) {
#ifdef PLASMA_FIXED_AVX2
  if (!__builtin_cpu_supports("avx2")) return false;
  DegreeIndicesAvx2(in, out);
  return true;
#else
  (void)in;
  (void)out;
  return false;
#endif
}

void DrawFrame(const SineTableType& table, std::int16_t frame, pc::Surface& surface) {
#ifdef PLASMA_FIXED_AVX2
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return DrawFrameAvx2(table, frame, surface);
#endif
  DrawFramePlain(table, frame, surface);
}

std::uint8_t PixelColour(const SineTableType& table, std::int16_t frame, std::int16_t x, std::int16_t y) {
  return Colour(ColumnSum(table, frame, x), RowSum(table, frame, y));
}

}  // namespace plasma_fixed

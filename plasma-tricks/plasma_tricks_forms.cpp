#include <cstring>

#include "plasma-tricks/forms.h"
#include "platform/pc/word16.h"

#ifdef PLASMA_TRICKS_X86
#include <immintrin.h>

namespace plasma_tricks::forms {
namespace {

using pc::UWord;

constexpr int kWidth = pc::kScreenWidth;
constexpr int kHeight = pc::kScreenHeight;

// The row part of every row, one by one.
void RowSums(const SineTableType& table, std::uint16_t frame, std::uint16_t* rows) {
  for (std::uint16_t y = 0; y < kHeight; ++y) rows[y] = RowSum(table, frame, y);
}

// Eight column parts plus the row part, shifted right by 10.
inline __m128i Part(const std::uint16_t* columns, __m128i row_sum) {
  return _mm_srli_epi16(_mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(columns)), row_sum), 10);
}

}  // namespace

// The pixel step adds the row part to two vectors of eight column parts,
// shifts them and packs them to sixteen bytes.
void DrawFrameSse2(const SineTableType& table, std::uint16_t frame, pc::Surface& surface) {
  const ColumnSumsType columns = ColumnSums(table, frame);
  alignas(16) std::uint16_t rows[kHeight];
  RowSums(table, frame, rows);
  std::uint8_t* out = surface.data();  // the running screen offset
  for (int y = 0; y < kHeight; ++y, out += kWidth) {
    const __m128i row_sum = _mm_set1_epi16(static_cast<std::int16_t>(rows[y]));
#pragma GCC unroll 4
    for (int x = 0; x < kWidth; x += 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                       _mm_packus_epi16(Part(columns.data() + x, row_sum), Part(columns.data() + x + 8, row_sum)));
    }
  }
}

#define PLASMA_AVX512 gnu::target("avx512f,avx512bw")

namespace {

// The table laid out for vector reads: entries 0..511 and then the first
// half of the period again, so that a run of indices that starts at a masked
// index i reads entry (i + k) mod 512 at i + k, for k up to 255.
struct RunTable {
  alignas(64) std::int16_t entries[512 + 256];
  explicit RunTable(const SineTableType& t) {
    std::memcpy(entries, t.data(), 512 * sizeof entries[0]);
    std::memcpy(entries + 512, t.data(), 256 * sizeof entries[0]);
  }
  const std::int16_t* at(unsigned index) const { return entries + (index & 511); }
};

[[PLASMA_AVX512, gnu::always_inline]] inline __m512i Load32(const std::int16_t* p) { return _mm512_loadu_si512(p); }

[[PLASMA_AVX512, gnu::always_inline]] inline __m512i Weighted(__m512i v, std::int16_t weight) {
  return _mm512_mullo_epi16(v, _mm512_set1_epi16(weight));
}

// p[0], p[4], ..., p[28]: the low word of every 64-bit quarter.
[[PLASMA_AVX512, gnu::always_inline]] inline __m128i EveryFourthOf32(const std::int16_t* p) {
  return _mm512_maskz_cvtepi64_epi16(0xFF, Load32(p));
}

// The same for 128 entries: p[0], p[4], ..., p[124].
[[PLASMA_AVX512, gnu::always_inline]] inline __m512i EveryFourth(const std::int16_t* p) {
  __m512i v = _mm512_zextsi128_si512(EveryFourthOf32(p));
  v = _mm512_inserti32x4(v, EveryFourthOf32(p + 32), 1);
  v = _mm512_inserti32x4(v, EveryFourthOf32(p + 64), 2);
  return _mm512_inserti32x4(v, EveryFourthOf32(p + 96), 3);
}

// The column parts of the 32 columns from x0, in order.
[[PLASMA_AVX512, gnu::always_inline]] inline __m512i ColumnPart(const RunTable& t, std::uint16_t f, int x0) {
  const auto x = static_cast<std::uint16_t>(x0);
  // first: (F >> 2) + (x >> 2), each entry for four columns in turn
  const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.at(UWord((f >> 2) + (x >> 2)))));
  const __m512i quarter =
      _mm512_srli_epi16(_mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16,  //
                                         15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0),
                        2);
  const __m512i first = _mm512_permutexvar_epi16(quarter, _mm512_zextsi128_si512(eight));
  const __m512i second = Load32(t.at(UWord((f << 2) + x)));      // (F << 2) + x: a run
  const __m512i third = EveryFourth(t.at(UWord((x << 2) + f)));  // (x << 2) + F: every fourth
  return _mm512_add_epi16(_mm512_add_epi16(Weighted(first, 50), Weighted(second, 30)), Weighted(third, 20));
}

}  // namespace

// The pixel step adds the row part to two vectors of 32 column parts, shifts
// them and packs them to 64 bytes. The pack works within each 128-bit
// quarter, taking eight words of the one vector and then eight of the other,
// so the column parts of every 64 columns are kept as columns 0-7, 16-23,
// 32-39, 48-55 and then 8-15, 24-31, 40-47, 56-63: the pack puts the pixels
// in order.
[[PLASMA_AVX512]] void DrawFrameAvx512(const SineTableType& table, std::uint16_t frame, pc::Surface& surface) {
  const RunTable t(table);
  alignas(64) std::uint16_t columns[kWidth];
  const __m512i even_eighths = _mm512_setr_epi64(0, 1, 4, 5, 8, 9, 12, 13);
  const __m512i odd_eighths = _mm512_setr_epi64(2, 3, 6, 7, 10, 11, 14, 15);
  for (int x0 = 0; x0 < kWidth; x0 += 64) {
    const __m512i lo = ColumnPart(t, frame, x0), hi = ColumnPart(t, frame, x0 + 32);
    _mm512_store_si512(columns + x0, _mm512_permutex2var_epi64(lo, even_eighths, hi));
    _mm512_store_si512(columns + x0 + 32, _mm512_permutex2var_epi64(lo, odd_eighths, hi));
  }
  // The row parts, 32 at once; the last block forms 24 rows beyond the
  // screen (from entries of the table, like the others), which are not drawn.
  constexpr int kRowBlocks = (kHeight + 31) / 32;
  alignas(64) std::uint16_t rows[kRowBlocks * 32];
  {
    // (y << 3) + F steps by 8 a row: one entry a row.
    alignas(64) std::int16_t third[kRowBlocks * 32];
    for (unsigned y = 0; y < kRowBlocks * 32; ++y) third[y] = *t.at(UWord((y << 3) + frame));
    for (int y0 = 0; y0 < kRowBlocks * 32; y0 += 32) {
      const auto y = static_cast<std::uint16_t>(y0);
      const __m512i first = Load32(t.at(UWord((frame >> 3) + y)));   // (F >> 3) + y: a run
      const __m512i second = Load32(t.at(UWord((frame << 3) + y)));  // (F << 3) + y: a run
      _mm512_store_si512(rows + y0, _mm512_add_epi16(_mm512_add_epi16(Weighted(first, 20), Weighted(second, 40)),
                                                     Weighted(_mm512_load_si512(third + y0), 40)));
    }
  }
  std::uint8_t* out = surface.data();  // the running screen offset
  for (int y = 0; y < kHeight; ++y, out += kWidth) {
    const __m512i row_sum = _mm512_set1_epi16(static_cast<std::int16_t>(rows[y]));
#pragma GCC unroll 5
    for (int x = 0; x < kWidth; x += 64) {
      const __m512i a = _mm512_srli_epi16(_mm512_add_epi16(_mm512_load_si512(columns + x), row_sum), 10);
      const __m512i b = _mm512_srli_epi16(_mm512_add_epi16(_mm512_load_si512(columns + x + 32), row_sum), 10);
      _mm512_storeu_si512(out + x, _mm512_packus_epi16(a, b));  // 0..63: no saturation
    }
  }
}

}  // namespace plasma_tricks::forms
#endif

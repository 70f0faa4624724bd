// The bracketed renderer's sums of a frame: the 320 column sums and the 200
// row sums, one by one or 32 at once with the table in AVX-512 registers.
#include <algorithm>

#include "plasma-palette/bracketed_parts.h"
#include "platform/pc/word16.h"

namespace plasma_palette::bracketed::detail {

void PlainSums(const SineTableType& table, std::uint16_t frame, FrameTerms& terms) {
  const std::uint16_t* t = table.data();
  const unsigned f = frame;
  for (int x = 0; x < kWidth; ++x) {
    const unsigned c = static_cast<unsigned>(kWidth - x);
    terms.columns[static_cast<std::size_t>(x)] =
        pc::UWord(t[(4 * ((f >> 2) + c)) & kIndexMask] + t[(2 * (2 * f + c)) & kIndexMask] +
                  t[(((f >> 1) + c) >> 1) & kIndexMask]);
  }
  for (unsigned r = 0; r < pc::kScreenHeight; ++r) {
    terms.rows[r] =
        pc::UWord(t[(4u * pc::UWord(2 * f + r)) & kIndexMask] + t[(8u * pc::UWord((f >> 1) + r)) & kIndexMask] +
                  t[(pc::UWord(4 * f + r) >> 1) & kIndexMask]);
  }
}

#ifdef PLASMA_BRACKETED_AVX2
// The 512 entries that the masked indices read, in sixteen registers.
struct RegisterTable {
  __m512i r[16];
};

// Entry i of the table for each of 32 indices 0..511: each pair of registers
// answers for 64 entries (the low six bits of the index), and the pair that
// holds the entry is the one of its bits above.
[[PLASMA_AVX512, gnu::always_inline]] inline __m512i Look32(const RegisterTable& t, __m512i index) {
  __m512i v = _mm512_permutex2var_epi16(t.r[0], index, t.r[1]);
#pragma GCC unroll 7
  for (int pair = 1; pair < 8; ++pair) {
    const __mmask32 in_pair = _mm512_cmpge_epu16_mask(index, _mm512_set1_epi16(static_cast<std::int16_t>(64 * pair)));
    v = _mm512_mask_mov_epi16(v, in_pair, _mm512_permutex2var_epi16(t.r[2 * pair], index, t.r[2 * pair + 1]));
  }
  return v;
}

[[PLASMA_AVX512, gnu::always_inline]] inline __m512i Set(unsigned v) {
  return _mm512_set1_epi16(static_cast<std::int16_t>(v));
}

// The largest of the 32 words of v.
[[PLASMA_AVX512, gnu::always_inline]] inline int Largest(__m512i v) {
  alignas(64) std::uint16_t words[32];
  _mm512_store_si512(words, v);
  return *std::max_element(words, words + 32);
}

// The same 32 column or row sums at once, the table in registers: the
// index expressions in 16 bits (they keep the low nine bits of the wider
// ones) and the three look-ups summed. Returns the largest column sum plus
// the largest row sum.
[[PLASMA_AVX512]] int VectorSums(const SineTableType& table, std::uint16_t frame, FrameTerms& terms) {
  RegisterTable t;
  for (int k = 0; k < 16; ++k) t.r[k] = _mm512_loadu_si512(table.data() + 32 * k);
  const unsigned f = frame;
  const __m512i lanes = _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16,  //
                                         15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  const __m512i mask = Set(kIndexMask);
  __m512i most_column = _mm512_setzero_si512(), most_row = most_column;
  for (int x0 = 0; x0 < kWidth; x0 += 32) {
    const __m512i c = _mm512_sub_epi16(Set(kWidth - x0), lanes);  // 320 - x
    const __m512i a = _mm512_slli_epi16(_mm512_add_epi16(Set(f >> 2), c), 2);
    const __m512i b = _mm512_slli_epi16(_mm512_add_epi16(Set(2 * f), c), 1);
    const __m512i d = _mm512_srli_epi16(_mm512_add_epi16(Set(f >> 1), c), 1);
    const __m512i sum =
        _mm512_add_epi16(_mm512_add_epi16(Look32(t, _mm512_and_si512(a, mask)), Look32(t, _mm512_and_si512(b, mask))),
                         Look32(t, _mm512_and_si512(d, mask)));
    _mm512_storeu_si512(terms.columns.data() + x0, sum);
    _mm512_storeu_si512(terms.wrapped.data() + kBracket - 1 + x0, sum);
    most_column = _mm512_max_epu16(most_column, sum);
  }
  alignas(64) std::uint16_t rows[(pc::kScreenHeight + 31) / 32 * 32];
  for (int r0 = 0; r0 < pc::kScreenHeight; r0 += 32) {
    const __m512i r = _mm512_add_epi16(Set(static_cast<unsigned>(r0)), lanes);
    const __m512i a = _mm512_slli_epi16(_mm512_add_epi16(Set(2 * f), r), 2);
    const __m512i b = _mm512_slli_epi16(_mm512_add_epi16(Set(f >> 1), r), 3);
    const __m512i d = _mm512_srli_epi16(_mm512_add_epi16(Set(4 * f), r), 1);
    const __m512i sum =
        _mm512_add_epi16(_mm512_add_epi16(Look32(t, _mm512_and_si512(a, mask)), Look32(t, _mm512_and_si512(b, mask))),
                         Look32(t, _mm512_and_si512(d, mask)));
    _mm512_store_si512(rows + r0, sum);
    // The lanes past the last row are left out.
    const int left = pc::kScreenHeight - r0;
    most_row = _mm512_max_epu16(most_row,
                                _mm512_maskz_mov_epi16(left >= 32 ? ~__mmask32{0} : (__mmask32{1} << left) - 1, sum));
  }
  std::copy(rows, rows + pc::kScreenHeight, terms.rows.begin());
  for (int i = 0; i < kBracket - 1; ++i)
    terms.wrapped[static_cast<std::size_t>(i)] = terms.columns[kWidth - (kBracket - 1) + i];
  return Largest(most_column) + Largest(most_row);
}
#endif

}  // namespace plasma_palette::bracketed::detail

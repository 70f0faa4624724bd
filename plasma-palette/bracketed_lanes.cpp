// The bracketed renderer's rows as lanes, with AVX-512.
#include "plasma-palette/bracketed_parts.h"

namespace plasma_palette::bracketed::detail {

#ifdef PLASMA_BRACKETED_AVX2
// Rows as lanes: lane i of a group of 32 rows runs row 32 g + i's own chain
// from its first pixel to its last, one step a pixel, like the program's
// loop. A lane starts from the value its chain from 0 takes over the last
// kBracket pixels of the row before, which is that row's true last value
// unless the remainders of its last steps say otherwise (as for a block);
// such a row is drawn again at the end, in order, from the true value. The
// lanes' values of 64 pixels are turned into 32 rows of 64 bytes by a
// transpose of 32 x 32 words in registers (two pixels a word).
constexpr int kChunk = 64;  // pixels a transpose

// The transpose: rows[i] word q becomes rows[q] word i.
[[PLASMA_AVX512, gnu::always_inline]] inline void Transpose32(__m512i (&rows)[32]) {
#pragma GCC unroll 5
  for (int h = 16; h >= 1; h /= 2) {
    alignas(64) std::uint16_t low_index[32], high_index[32];
    for (int i = 0; i < 32; ++i) {
      const bool upper = (i & h) != 0;
      low_index[i] = static_cast<std::uint16_t>(upper ? 32 + i - h : i);
      high_index[i] = static_cast<std::uint16_t>(upper ? 32 + i : i + h);
    }
    const __m512i low = _mm512_load_si512(low_index), high = _mm512_load_si512(high_index);
#pragma GCC unroll 32
    for (int j = 0; j < 32; ++j) {
      if ((j & h) != 0) continue;
      const __m512i a = rows[j], b = rows[j + h];
      rows[j] = _mm512_permutex2var_epi16(a, low, b);
      rows[j + h] = _mm512_permutex2var_epi16(a, high, b);
    }
  }
}

[[PLASMA_AVX512, gnu::always_inline]] inline __m512i Broadcast(std::uint16_t v) {
  return _mm512_set1_epi16(static_cast<std::int16_t>(v));
}

// The kGroups groups of 32 rows from row `first` on, each lane from the
// bounds over the row before, or the first from *before if that is known
// (the value before the first row's first pixel); each row's last value in
// row_end[] and the rows whose start the bounds left open in open[] (their
// pixels, and their last values, are then to be settled in order). The
// groups' chains run side by side: each step waits for the one before, so
// one chain alone would leave the core idle most of the time.
template <int kGroups>
[[PLASMA_AVX512]] void DrawRowGroups512(const FrameTerms& t, int first, const std::uint16_t* before,
                                        pc::Surface& surface, std::uint16_t* row_end, std::uint32_t* open) {
  static_assert(kBracket == 5 && kWidth % kChunk == 0);
  const std::uint16_t* columns = t.columns.data();
  const __m512i low_digits = Broadcast(31), upper_digits = Broadcast(30), low_byte = Broadcast(0xFF);
  const __m512i before_index = _mm512_set_epi16(30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15,  //
                                                14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0);
  __m512i rows[kGroups], v[kGroups];
  for (int g = 0; g < kGroups; ++g) {
    const int r0 = first + kLaneRows * g;
    rows[g] = _mm512_loadu_si512(t.rows.data() + r0);
    // Each lane's chain from 0 over the last pixels of the row before.
    const __m512i before_rows = _mm512_mask_set1_epi16(_mm512_permutexvar_epi16(before_index, rows[g]), 1,
                                                       static_cast<std::int16_t>(r0 == 0 ? 0 : t.rows[r0 - 1]));
    __m512i terms[kBracket];
    for (int k = 0; k < kBracket; ++k)
      terms[k] = _mm512_add_epi16(Broadcast(columns[kWidth - kBracket + k]), before_rows);
    __m512i w = _mm512_srli_epi16(terms[0], 5);
    w = _mm512_srli_epi16(_mm512_add_epi16(w, terms[1]), 5);
    const __m512i s3 = _mm512_add_epi16(w, terms[2]);
    w = _mm512_srli_epi16(s3, 5);
    const __m512i s4 = _mm512_add_epi16(w, terms[3]);
    w = _mm512_srli_epi16(s4, 5);
    const __m512i s5 = _mm512_add_epi16(w, terms[4]);
    v[g] = _mm512_srli_epi16(s5, 5);
    // Open where the low five bits of s4 and s5 and bits 1 to 4 of s3 are
    // all ones: where ~(s4 & s5) & 31 | ~s3 & 30 is 0.
    const __m512i not45 = _mm512_ternarylogic_epi32(s4, s5, low_digits, 0x2A);
    const __m512i tested = _mm512_ternarylogic_epi32(s3, not45, upper_digits, 0xCE);
    open[g] = _mm512_testn_epi16_mask(tested, tested);
  }
  if (before != nullptr) {
    v[0] = _mm512_mask_set1_epi16(v[0], 1, static_cast<std::int16_t>(*before));
    open[0] &= ~1u;
  }

  // Pixels x0 + 2q and x0 + 2q + 1 of each lane's row: their bytes in word
  // q of lane i, in address order.
  alignas(64) __m512i pairs[kGroups][32];
  for (int x0 = 0; x0 < kWidth; x0 += kChunk) {
    for (int q = 0; q < 32; ++q) {
      const __m512i even_column = Broadcast(columns[x0 + 2 * q]), odd_column = Broadcast(columns[x0 + 2 * q + 1]);
#pragma GCC unroll 6
      for (int g = 0; g < kGroups; ++g) {
        const __m512i even = _mm512_srli_epi16(_mm512_add_epi16(v[g], _mm512_add_epi16(even_column, rows[g])), 5);
        v[g] = _mm512_srli_epi16(_mm512_add_epi16(even, _mm512_add_epi16(odd_column, rows[g])), 5);
        pairs[g][q] = _mm512_ternarylogic_epi32(even, _mm512_slli_epi16(v[g], 8), low_byte, 0xE4);
      }
    }
    for (int g = 0; g < kGroups; ++g) {
      Transpose32(pairs[g]);
      std::uint8_t* out = surface.data() + (first + kLaneRows * g) * kWidth + x0;
#pragma GCC unroll 32
      for (int i = 0; i < 32; ++i) _mm512_storeu_si512(out + i * kWidth, pairs[g][i]);
    }
  }
  for (int g = 0; g < kGroups; ++g) _mm512_storeu_si512(row_end + kLaneRows * g, v[g]);
}
#endif

#ifdef PLASMA_BRACKETED_AVX2
// DrawRowGroups512 for 1 to kLaneGroups groups.
[[PLASMA_AVX512]] void DrawRowGroups512(int groups, const FrameTerms& t, int first, const std::uint16_t* before,
                                        pc::Surface& surface, std::uint16_t* row_end, std::uint32_t* open) {
  switch (groups) {
    case 1: return DrawRowGroups512<1>(t, first, before, surface, row_end, open);
    case 2: return DrawRowGroups512<2>(t, first, before, surface, row_end, open);
    case 3: return DrawRowGroups512<3>(t, first, before, surface, row_end, open);
    case 4: return DrawRowGroups512<4>(t, first, before, surface, row_end, open);
    case 5: return DrawRowGroups512<5>(t, first, before, surface, row_end, open);
    default: return DrawRowGroups512<6>(t, first, before, surface, row_end, open);
  }
}
#endif

}  // namespace plasma_palette::bracketed::detail

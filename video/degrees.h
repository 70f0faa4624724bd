// Indices into the 361-entry tables of sines of whole degrees.
#pragma once

#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define PLASMA_DEGREE_INDEX_AVX2 1
#endif

// The table entry for a 16-bit index expression taken mod 360. The remainder
// of a negative value is negative (it has the sign of the dividend); such an
// index would fall before the start of the table, so it is read as the same
// angle inside the table, 360 further on. For non-negative values this is the
// plain remainder.
constexpr std::int16_t DegreeIndex(std::int16_t value) {
  const int r = value % 360;
  return static_cast<std::int16_t>(r < 0 ? r + 360 : r);
}

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define PLASMA_DEGREE_INDEX_SIMD128 1
// DegreeIndex of eight 16-bit values at once with WebAssembly's SIMD, the
// steps of the x86 forms below; the quotient's product with 46604 is formed
// in 32-bit lanes (there is no high half of a 16-bit product).
inline v128_t DegreeIndexOf8(v128_t v) {
  const v128_t u = wasm_v128_xor(v, wasm_i16x8_splat(static_cast<std::int16_t>(-32768)));  // v + 32768
  const v128_t m = wasm_i16x8_splat(static_cast<std::int16_t>(46604));
  const v128_t q = wasm_u16x8_narrow_i32x4(wasm_u32x4_shr(wasm_u32x4_extmul_low_u16x8(u, m), 24),
                                           wasm_u32x4_shr(wasm_u32x4_extmul_high_u16x8(u, m), 24));
  const v128_t r = wasm_i16x8_sub(wasm_i16x8_sub(u, wasm_i16x8_mul(q, wasm_i16x8_splat(360))),
                                  wasm_i16x8_splat(8));  // -8..351
  return wasm_i16x8_add(r, wasm_v128_and(wasm_i16x8_shr(r, 15), wasm_i16x8_splat(360)));
}
#endif

#ifdef PLASMA_DEGREE_INDEX_AVX2
// DegreeIndex of sixteen 16-bit values at once. v + 32768 is 0..65535, and
// (v + 32768) mod 360 is v's remainder moved on by 32768 mod 360 = 8; the
// quotient by 360 of a 16-bit unsigned value is its product with
// ceil(2^24 / 360) = 46604, shifted right by 24 (a test checks every
// value).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i DegreeIndexOf16(__m256i v) {
  const __m256i u = _mm256_xor_si256(v, _mm256_set1_epi16(static_cast<std::int16_t>(-32768)));  // v + 32768
  const __m256i q = _mm256_srli_epi16(_mm256_mulhi_epu16(u, _mm256_set1_epi16(static_cast<std::int16_t>(46604))), 8);
  const __m256i r = _mm256_sub_epi16(_mm256_sub_epi16(u, _mm256_mullo_epi16(q, _mm256_set1_epi16(360))),
                                     _mm256_set1_epi16(8));  // -8..351
  return _mm256_add_epi16(r, _mm256_and_si256(_mm256_srai_epi16(r, 15), _mm256_set1_epi16(360)));
}

// The same steps for eight values (SSE2, which every x86-64 has).
[[gnu::always_inline]] inline __m128i DegreeIndexOf8(__m128i v) {
  const __m128i u = _mm_xor_si128(v, _mm_set1_epi16(static_cast<std::int16_t>(-32768)));
  const __m128i q = _mm_srli_epi16(_mm_mulhi_epu16(u, _mm_set1_epi16(static_cast<std::int16_t>(46604))), 8);
  const __m128i r = _mm_sub_epi16(_mm_sub_epi16(u, _mm_mullo_epi16(q, _mm_set1_epi16(360))), _mm_set1_epi16(8));
  return _mm_add_epi16(r, _mm_and_si128(_mm_srai_epi16(r, 15), _mm_set1_epi16(360)));
}

// And for 32 values (AVX-512 with its byte-and-word instructions).
[[gnu::target("avx512f,avx512bw"), gnu::always_inline]] inline __m512i DegreeIndexOf32(__m512i v) {
  const __m512i u = _mm512_xor_si512(v, _mm512_set1_epi16(static_cast<std::int16_t>(-32768)));
  const __m512i q = _mm512_srli_epi16(_mm512_mulhi_epu16(u, _mm512_set1_epi16(static_cast<std::int16_t>(46604))), 8);
  const __m512i r =
      _mm512_sub_epi16(_mm512_sub_epi16(u, _mm512_mullo_epi16(q, _mm512_set1_epi16(360))), _mm512_set1_epi16(8));
  return _mm512_add_epi16(r, _mm512_and_si512(_mm512_srai_epi16(r, 15), _mm512_set1_epi16(360)));
}
#endif

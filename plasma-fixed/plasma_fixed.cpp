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
#define PLASMA_FIXED_X86 1
namespace {

// The same frame with the row indices of eight pixels of a column formed at
// once; the look-ups, products and sums follow one pixel at a time.
void DrawFrameSse2(const SineTableType& table, std::int16_t frame, pc::Surface& surface) {
  constexpr int kLanes = 8;
  constexpr int kBlocks = (kSquare + kLanes - 1) / kLanes;
  const __m128i lanes = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  alignas(16) std::uint16_t d[kBlocks * kLanes], e[kBlocks * kLanes], f[kBlocks * kLanes];
  for (std::int16_t x = 0; x < kSquare; ++x) {
    const std::int16_t column_sum = ColumnSum(table, frame, x);
    for (int block = 0; block < kBlocks; ++block) {
      const __m128i y = _mm_add_epi16(_mm_set1_epi16(Word(kLanes * block)), lanes);
      const __m128i six_y = _mm_mullo_epi16(y, _mm_set1_epi16(6));
      const auto at = [block](std::uint16_t* a) { return reinterpret_cast<__m128i*>(a + kLanes * block); };
      _mm_store_si128(at(d), DegreeIndexOf8(_mm_add_epi16(_mm_set1_epi16(Mul16(6, frame)), y)));
      _mm_store_si128(at(e), DegreeIndexOf8(_mm_add_epi16(six_y, _mm_set1_epi16(frame))));
      _mm_store_si128(at(f), DegreeIndexOf8(_mm_add_epi16(_mm_set1_epi16(Word(frame / 6)), y)));
    }
#pragma GCC unroll 4
    for (std::int16_t y = 0; y < kSquare; ++y) {
      const std::int16_t row_sum = Add16(Add16(Mul16(40, table[d[y]]), Mul16(40, table[e[y]])), Mul16(20, table[f[y]]));
      PutPixel(x, y, Colour(column_sum, row_sum), surface);
    }
  }
}

// The same frame with the row indices of sixteen pixels of a column formed
// at once; the look-ups, products and sums follow one pixel at a time. A
// column's indices are all formed before its first look-up, so that the
// look-ups never wait for the vector stores that hold them.
[[gnu::target("avx2")]] void DrawFrameAvx2(const SineTableType& table, std::int16_t frame, pc::Surface& surface) {
  constexpr int kLanes = 16;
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
      const std::int16_t row_sum = Add16(Add16(Mul16(40, table[d[y]]), Mul16(40, table[e[y]])), Mul16(20, table[f[y]]));
      PutPixel(x, y, Colour(column_sum, row_sum), surface);
    }
  }
}

#define PLASMA_AVX512 gnu::target("avx512f,avx512bw")

// The 361 entries in twelve registers (the last 23 words zero, never read).
struct RegisterTable {
  __m512i r[12];
};

[[PLASMA_AVX512, gnu::always_inline]] inline RegisterTable LoadRegisterTable(const SineTableType& table) {
  alignas(64) std::int16_t padded[12 * 32] = {};
  std::copy(table.begin(), table.end(), padded);
  RegisterTable t;
  for (int k = 0; k < 12; ++k) t.r[k] = _mm512_load_si512(padded + 32 * k);
  return t;
}

// Entry i of the table for each of 32 indices 0..360: each pair of registers
// answers for 64 entries (the low six bits of the index), and the pair that
// holds the entry is the one of its bits above.
[[PLASMA_AVX512, gnu::always_inline]] inline __m512i Look32(const RegisterTable& t, __m512i index) {
  __m512i v = _mm512_permutex2var_epi16(t.r[0], index, t.r[1]);
#pragma GCC unroll 5
  for (int pair = 1; pair < 6; ++pair) {
    const __mmask32 in_pair = _mm512_cmpge_epu16_mask(index, _mm512_set1_epi16(static_cast<std::int16_t>(64 * pair)));
    v = _mm512_mask_mov_epi16(v, in_pair, _mm512_permutex2var_epi16(t.r[2 * pair], index, t.r[2 * pair + 1]));
  }
  return v;
}

// The same frame with every pixel's three row indices, look-ups, products
// and sum formed 32 rows at once, the table held in registers; the colours
// of a column are then stored pixel by pixel through PutPixel.
[[PLASMA_AVX512]] void DrawFrameAvx512(const SineTableType& table, std::int16_t frame, pc::Surface& surface) {
  constexpr int kLanes = 32;
  constexpr int kBlocks = (kSquare + kLanes - 1) / kLanes;
  const RegisterTable t = LoadRegisterTable(table);
  const __m512i lanes = _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16,  //
                                         15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  // The colour of row y in entry y; the rows beyond 100 are formed and not drawn.
  alignas(32) std::uint8_t colours[kBlocks * kLanes];
  for (std::int16_t x = 0; x < kSquare; ++x) {
    const __m512i column_sum = _mm512_set1_epi16(ColumnSum(table, frame, x));
#pragma GCC unroll 4
    for (int block = 0; block < kBlocks; ++block) {
      const __m512i y = _mm512_add_epi16(_mm512_set1_epi16(Word(kLanes * block)), lanes);
      const __m512i d = DegreeIndexOf32(_mm512_add_epi16(_mm512_set1_epi16(Mul16(6, frame)), y));
      const __m512i e =
          DegreeIndexOf32(_mm512_add_epi16(_mm512_mullo_epi16(y, _mm512_set1_epi16(6)), _mm512_set1_epi16(frame)));
      const __m512i f = DegreeIndexOf32(_mm512_add_epi16(_mm512_set1_epi16(Word(frame / 6)), y));
      const __m512i row_sum =
          _mm512_add_epi16(_mm512_add_epi16(_mm512_mullo_epi16(Look32(t, d), _mm512_set1_epi16(40)),
                                            _mm512_mullo_epi16(Look32(t, e), _mm512_set1_epi16(40))),
                           _mm512_mullo_epi16(Look32(t, f), _mm512_set1_epi16(20)));
      const __m512i colour = _mm512_srli_epi16(_mm512_add_epi16(column_sum, row_sum), 10);
      _mm256_store_si256(reinterpret_cast<__m256i*>(colours + kLanes * block),
                         _mm512_maskz_cvtepi16_epi8(~__mmask32{0}, colour));
    }
#pragma GCC unroll 4
    for (std::int16_t y = 0; y < kSquare; ++y) PutPixel(x, y, colours[y], surface);
  }
}

void DegreeIndicesSse2(const std::int16_t* in, std::int16_t* out) {
  for (int k = 0; k < 32; k += 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                     DegreeIndexOf8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k))));
  }
}

[[gnu::target("avx2")]] void DegreeIndicesAvx2(const std::int16_t* in, std::int16_t* out) {
  for (int k = 0; k < 32; k += 16) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k),
                        DegreeIndexOf16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + k))));
  }
}

[[PLASMA_AVX512]] void DegreeIndicesAvx512(const std::int16_t* in, std::int16_t* out) {
  _mm512_storeu_si512(out, DegreeIndexOf32(_mm512_loadu_si512(in)));
}

}  // namespace
#endif

#ifdef PLASMA_DEGREE_INDEX_SIMD128
#define PLASMA_FIXED_SIMD128 1
namespace {

// Entries i[0..7] of the table, read one by one.
inline v128_t Look8(const SineTableType& t, v128_t i) {
  return wasm_i16x8_make(t[wasm_u16x8_extract_lane(i, 0)], t[wasm_u16x8_extract_lane(i, 1)],
                         t[wasm_u16x8_extract_lane(i, 2)], t[wasm_u16x8_extract_lane(i, 3)],
                         t[wasm_u16x8_extract_lane(i, 4)], t[wasm_u16x8_extract_lane(i, 5)],
                         t[wasm_u16x8_extract_lane(i, 6)], t[wasm_u16x8_extract_lane(i, 7)]);
}

// The same frame with the three row indices, products, sum and colour of
// eight pixels of a column formed at once and their look-ups one by one; the
// colours of a column are then stored pixel by pixel through PutPixel.
void DrawFrameSimd128(const SineTableType& table, std::int16_t frame, pc::Surface& surface) {
  constexpr int kLanes = 8;
  constexpr int kBlocks = (kSquare + kLanes - 1) / kLanes;
  const v128_t lanes = wasm_i16x8_make(0, 1, 2, 3, 4, 5, 6, 7);
  // The colour of row y in entry y; the rows beyond 100 are formed and not drawn.
  alignas(16) std::uint8_t colours[kBlocks * kLanes + 8];
  for (std::int16_t x = 0; x < kSquare; ++x) {
    const v128_t column_sum = wasm_i16x8_splat(ColumnSum(table, frame, x));
    for (int block = 0; block < kBlocks; ++block) {
      const v128_t y = wasm_i16x8_add(wasm_i16x8_splat(Word(kLanes * block)), lanes);
      const v128_t d = DegreeIndexOf8(wasm_i16x8_add(wasm_i16x8_splat(Mul16(6, frame)), y));
      const v128_t e = DegreeIndexOf8(wasm_i16x8_add(wasm_i16x8_mul(y, wasm_i16x8_splat(6)), wasm_i16x8_splat(frame)));
      const v128_t f = DegreeIndexOf8(wasm_i16x8_add(wasm_i16x8_splat(Word(frame / 6)), y));
      const v128_t row_sum = wasm_i16x8_add(wasm_i16x8_add(wasm_i16x8_mul(Look8(table, d), wasm_i16x8_splat(40)),
                                                           wasm_i16x8_mul(Look8(table, e), wasm_i16x8_splat(40))),
                                            wasm_i16x8_mul(Look8(table, f), wasm_i16x8_splat(20)));
      const v128_t colour = wasm_u16x8_shr(wasm_i16x8_add(column_sum, row_sum), 10);  // 0..63
      wasm_v128_store64_lane(colours + kLanes * block, wasm_u8x16_narrow_i16x8(colour, colour), 0);
    }
    for (std::int16_t y = 0; y < kSquare; ++y) PutPixel(x, y, colours[y], surface);
  }
}

}  // namespace
#endif

namespace {
video::VectorForm FormOf(video::VectorForm wanted) { return video::ProgramForm(wanted, kForms); }
}  // namespace

video::VectorForm FrameForm() {
  static const video::VectorForm form = FormOf(video::ChosenForm());
  return form;
}

void DescribeFrameForm(std::string* line, std::string* note) {
  *line = video::FormLine(kForms);
  *note = video::ChosenFormNote();
}

void DrawFrameWith(video::VectorForm form, const SineTableType& table, std::int16_t frame, pc::Surface& surface) {
  switch (FormOf(form)) {
#ifdef PLASMA_FIXED_X86
    case video::VectorForm::kAvx512: return DrawFrameAvx512(table, frame, surface);
    case video::VectorForm::kAvx2: return DrawFrameAvx2(table, frame, surface);
    case video::VectorForm::kSse2: return DrawFrameSse2(table, frame, surface);
#endif
#ifdef PLASMA_FIXED_SIMD128
    case video::VectorForm::kSimd128: return DrawFrameSimd128(table, frame, surface);
#endif
    default: return DrawFramePlain(table, frame, surface);
  }
}

void DrawFrame(const SineTableType& table, std::int16_t frame, pc::Surface& surface) {
  DrawFrameWith(FrameForm(), table, frame, surface);
}

bool DegreeIndicesWith(video::VectorForm form, const std::int16_t* in, std::int16_t* out) {
#ifdef PLASMA_FIXED_X86
  if (!video::FormSupported(form)) return false;
  switch (form) {
    case video::VectorForm::kSse2: DegreeIndicesSse2(in, out); return true;
    case video::VectorForm::kAvx2: DegreeIndicesAvx2(in, out); return true;
    case video::VectorForm::kAvx512: DegreeIndicesAvx512(in, out); return true;
    default: return false;
  }
#elif defined(PLASMA_FIXED_SIMD128)
  if (form != video::VectorForm::kSimd128) return false;
  for (int k = 0; k < 32; k += 8) wasm_v128_store(out + k, DegreeIndexOf8(wasm_v128_load(in + k)));
  return true;
#else
  (void)form;
  (void)in;
  (void)out;
  return false;
#endif
}

std::uint8_t PixelColour(const SineTableType& table, std::int16_t frame, std::int16_t x, std::int16_t y) {
  return Colour(ColumnSum(table, frame, x), RowSum(table, frame, y));
}

}  // namespace plasma_fixed

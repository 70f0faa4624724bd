#include "plasma-array/plasma_array.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/pc/word16.h"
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

namespace {

// Every entry of a table of sines but two (180 and 360, of the order of
// 10^-12) is a multiple of 2^-46 no larger than 1. Then each product with a
// weight, each partial sum and the RowSum itself, being multiples of 2^-46
// below 2^7 in magnitude, have at most 53 significant bits: the working
// format computes them exactly, and so does double arithmetic. The quick
// table holds those entries and NaN in place of any other, so that a sum
// that reads one comes out NaN and takes the exact path.
using QuickTable = std::array<double, 361>;

// From the stored form: byte 0 is E + 129, and the value is m * 2^(E - 39)
// with a 40-bit m, so E >= -7 makes it a multiple of 2^-46; E <= -1 keeps it
// below 1, and E = 0 with m = 2^39 is 1 itself. Zero is exact too.
bool ExactInDouble(const Real40& r) {
  const Real40::Bytes& b = r.bytes();
  if (b[0] == 0) return true;
  const bool one = b[0] == 129 && b[1] == 0 && b[2] == 0 && b[3] == 0 && b[4] == 0 && (b[5] & 0x7F) == 0;
  return (b[0] >= 122 && b[0] <= 128) || one;
}

// The stored RowSum of a pixel from its three indices, and its colour with
// the column's share: in double where the quick table allows, otherwise (or
// where the total lands on a whole number) by the exact rules.
[[gnu::noinline]] std::uint8_t ExactPixel(const LoadedTable& t, const Indices& ri, double column_sum) {
  return ColourOfSum(column_sum, real40::RoundToReal40AsDouble(RowValue(t[ri.a], t[ri.b], t[ri.c])));
}

inline std::uint8_t Pixel(const LoadedTable& t, const QuickTable& quick, const Indices& ri, double column_sum) {
  const double row_sum = real40::RoundExactDoubleToReal40((40 * quick[ri.a] + 40 * quick[ri.b]) + 20 * quick[ri.c]);
  std::uint8_t colour;
  if (QuickColour(column_sum + row_sum, &colour)) return colour;
  return ExactPixel(t, ri, column_sum);
}

struct Tables {
  LoadedTable exact;
  QuickTable quick;
  explicit Tables(const SineTableType& table) {
    for (std::size_t i = 0; i < exact.size(); ++i) {
      exact[i] = real40::ToDouble(table[i]);
      quick[i] = ExactInDouble(table[i]) ? exact[i] : std::numeric_limits<double>::quiet_NaN();
    }
  }
};

inline double StoredColumnSum(const LoadedTable& t, std::int16_t frame, std::int16_t x) {
  const Indices ci = ColumnIndices(frame, x);
  return real40::RoundToReal40AsDouble(ColumnValue(t[ci.a], t[ci.b], t[ci.c]));
}

#ifdef PLASMA_DEGREE_INDEX_AVX2
#define PLASMA_ARRAY_AVX2 1
constexpr int kLanes = 16;

// The frame with the row indices of sixteen pixels of a column formed at
// once (before the column's first look-up); the rest pixel by pixel.
[[gnu::target("avx2")]] void DrawFrameAvx2(const SineTableType& table, std::int16_t frame, pc::Surface& surface) {
  constexpr int kBlocks = (kSquare + kLanes - 1) / kLanes;
  const Tables t(table);
  const __m256i lanes = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  // Row y in entry y; the rows beyond 100 are formed and not drawn.
  alignas(32) std::int16_t a[kBlocks * kLanes], b[kBlocks * kLanes], c[kBlocks * kLanes];
  for (std::int16_t x = 0; x < kSquare; ++x) {
    const double column_sum = StoredColumnSum(t.exact, frame, x);
    for (int block = 0; block < kBlocks; ++block) {
      const __m256i y = _mm256_add_epi16(_mm256_set1_epi16(Word(kLanes * block)), lanes);
      const auto at = [block](std::int16_t* v) { return reinterpret_cast<__m256i*>(v + kLanes * block); };
      _mm256_store_si256(at(a), DegreeIndexOf16(_mm256_add_epi16(_mm256_mullo_epi16(y, _mm256_set1_epi16(6)),
                                                                 _mm256_set1_epi16(frame))));
      _mm256_store_si256(at(b), DegreeIndexOf16(_mm256_add_epi16(_mm256_set1_epi16(Mul16(6, frame)), y)));
      _mm256_store_si256(at(c), DegreeIndexOf16(_mm256_add_epi16(_mm256_set1_epi16(Word(frame / 6)), y)));
    }
#pragma GCC unroll 2
    for (std::int16_t y = 0; y < kSquare; ++y) {
      // The row's share is evaluated and stored afresh for every pixel.
      PutPixel(x, y, Pixel(t.exact, t.quick, {a[y], b[y], c[y]}, column_sum), surface);
    }
  }
}

#define PLASMA_AVX512 gnu::target("avx512f,avx512bw,avx512vl")

// Entries index[0..7] of the table.
[[PLASMA_AVX512, gnu::always_inline]] inline __m512d Gather8(const QuickTable& table, const std::int16_t* index) {
  return _mm512_mask_i32gather_pd(_mm512_setzero_pd(), 0xFF,
                                  _mm256_cvtepi16_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(index))),
                                  table.data(), 8);
}

// The same where the eight indices often run on by one (the second and third
// index of a row's share step by 1 from row to row): where they do, the
// eight entries are one run of the table, read with one load.
[[PLASMA_AVX512, gnu::always_inline]] inline __m512d Read8(const QuickTable& table, const std::int16_t* index) {
  const __m128i i = _mm_load_si128(reinterpret_cast<const __m128i*>(index));
  const __m128i run = _mm_add_epi16(_mm_set1_epi16(index[0]), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(i, run)) == 0xFFFF) return _mm512_loadu_pd(table.data() + index[0]);
  return Gather8(table, index);
}

// The frame with every pixel's row share formed eight pixels at once: the
// indices of 32 rows of a column at a time, the quick table read by gathers,
// the three products and two sums in double (exact, as above), the store of
// RowSum as the rounding of its bits to 40, the total and its colour; a pixel
// whose quick colour does not decide (NaN, a whole number, out of range)
// takes the exact path, as in Pixel. Then each colour through PutPixel.
[[PLASMA_AVX512]] void DrawFrameAvx512(const SineTableType& table, std::int16_t frame, pc::Surface& surface) {
  constexpr int kIndexLanes = 32;
  constexpr int kBlocks = (kSquare + kIndexLanes - 1) / kIndexLanes;
  constexpr int kRows = kBlocks * kIndexLanes;
  const Tables t(table);
  const __m512i lanes = _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16,  //
                                         15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  alignas(64) std::int16_t a[kRows], b[kRows], c[kRows];
  alignas(64) std::uint8_t colours[kRows];
  const __m512d forty = _mm512_set1_pd(40), twenty = _mm512_set1_pd(20);
  const __m512d low = _mm512_set1_pd(-0x1p31), high = _mm512_set1_pd(0x1p31);
  const __m512i half = _mm512_set1_epi64(std::int64_t{1} << 12),
                kept = _mm512_set1_epi64(~((std::int64_t{1} << 13) - 1));
  for (std::int16_t x = 0; x < kSquare; ++x) {
    const double column_sum = StoredColumnSum(t.exact, frame, x);
    const __m512d column = _mm512_set1_pd(column_sum);
    for (int block = 0; block < kBlocks; ++block) {
      const __m512i y = _mm512_add_epi16(_mm512_set1_epi16(Word(kIndexLanes * block)), lanes);
      _mm512_store_si512(
          a + kIndexLanes * block,
          DegreeIndexOf32(_mm512_add_epi16(_mm512_mullo_epi16(y, _mm512_set1_epi16(6)), _mm512_set1_epi16(frame))));
      _mm512_store_si512(b + kIndexLanes * block,
                         DegreeIndexOf32(_mm512_add_epi16(_mm512_set1_epi16(Mul16(6, frame)), y)));
      _mm512_store_si512(c + kIndexLanes * block,
                         DegreeIndexOf32(_mm512_add_epi16(_mm512_set1_epi16(Word(frame / 6)), y)));
    }
    for (int y0 = 0; y0 < kSquare; y0 += 8) {
      const __m512d row_value = _mm512_add_pd(
          _mm512_add_pd(_mm512_mul_pd(forty, Gather8(t.quick, a + y0)), _mm512_mul_pd(forty, Read8(t.quick, b + y0))),
          _mm512_mul_pd(twenty, Read8(t.quick, c + y0)));
      const __m512d row_sum =
          _mm512_castsi512_pd(_mm512_and_si512(_mm512_add_epi64(_mm512_castpd_si512(row_value), half), kept));
      const __m512d total = _mm512_add_pd(column, row_sum);
      const __m256i whole = _mm512_maskz_cvttpd_epi32(0xFF, total);
      const __mmask8 quick = _mm512_cmp_pd_mask(total, low, _CMP_GT_OQ) & _mm512_cmp_pd_mask(total, high, _CMP_LT_OQ) &
                             _mm512_cmp_pd_mask(_mm512_maskz_cvtepi32_pd(0xFF, whole), total, _CMP_NEQ_OQ);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(colours + y0), _mm256_maskz_cvtepi32_epi8(0xFF, whole));
      if (quick != 0xFF) {
        for (int k = 0; k < 8; ++k) {
          if (!(quick >> k & 1)) {
            const int r = y0 + k;
            colours[r] = ExactPixel(t.exact, {a[r], b[r], c[r]}, column_sum);
          }
        }
      }
    }
#pragma GCC unroll 2
    for (std::int16_t y = 0; y < kSquare; ++y) PutPixel(x, y, colours[y], surface);
  }
}
#endif

#ifdef PLASMA_DEGREE_INDEX_SIMD128
#define PLASMA_ARRAY_SIMD128 1

// Entries i and j of the quick table, as two lanes.
inline v128_t Pair(const QuickTable& t, std::int16_t i, std::int16_t j) { return wasm_f64x2_make(t[i], t[j]); }

// The frame with the row indices of eight pixels of a column formed at once
// (before the column's first look-up), and every pixel's row share, its
// store as the rounding of its bits to 40, the total and its colour two
// pixels at once in double (exact, as in Pixel); a pixel whose quick colour
// does not decide (NaN, a whole number, out of range) takes the exact path.
// Then each colour through PutPixel.
void DrawFrameSimd128(const SineTableType& table, std::int16_t frame, pc::Surface& surface) {
  constexpr int kIndexLanes = 8;
  constexpr int kBlocks = (kSquare + kIndexLanes - 1) / kIndexLanes;
  constexpr int kRows = kBlocks * kIndexLanes;  // the rows beyond 100 are formed and not drawn
  const Tables t(table);
  const v128_t lanes = wasm_i16x8_make(0, 1, 2, 3, 4, 5, 6, 7);
  alignas(16) std::int16_t a[kRows], b[kRows], c[kRows];
  alignas(16) std::uint8_t colours[kRows];
  const v128_t forty = wasm_f64x2_splat(40), twenty = wasm_f64x2_splat(20);
  const v128_t low = wasm_f64x2_splat(-0x1p31), high = wasm_f64x2_splat(0x1p31);
  const v128_t half = wasm_i64x2_splat(std::int64_t{1} << 12), kept = wasm_i64x2_splat(~((std::int64_t{1} << 13) - 1));
  for (std::int16_t x = 0; x < kSquare; ++x) {
    const double column_sum = StoredColumnSum(t.exact, frame, x);
    const v128_t column = wasm_f64x2_splat(column_sum);
    for (int block = 0; block < kBlocks; ++block) {
      const v128_t y = wasm_i16x8_add(wasm_i16x8_splat(Word(kIndexLanes * block)), lanes);
      wasm_v128_store(a + kIndexLanes * block,
                      DegreeIndexOf8(wasm_i16x8_add(wasm_i16x8_mul(y, wasm_i16x8_splat(6)), wasm_i16x8_splat(frame))));
      wasm_v128_store(b + kIndexLanes * block, DegreeIndexOf8(wasm_i16x8_add(wasm_i16x8_splat(Mul16(6, frame)), y)));
      wasm_v128_store(c + kIndexLanes * block, DegreeIndexOf8(wasm_i16x8_add(wasm_i16x8_splat(Word(frame / 6)), y)));
    }
    for (int y0 = 0; y0 < kSquare; y0 += 2) {
      const v128_t row_value = wasm_f64x2_add(wasm_f64x2_add(wasm_f64x2_mul(forty, Pair(t.quick, a[y0], a[y0 + 1])),
                                                             wasm_f64x2_mul(forty, Pair(t.quick, b[y0], b[y0 + 1]))),
                                              wasm_f64x2_mul(twenty, Pair(t.quick, c[y0], c[y0 + 1])));
      const v128_t row_sum = wasm_v128_and(wasm_i64x2_add(row_value, half), kept);
      const v128_t total = wasm_f64x2_add(column, row_sum);
      const v128_t whole = wasm_i32x4_trunc_sat_f64x2_zero(total);
      const v128_t quick = wasm_v128_and(wasm_v128_and(wasm_f64x2_gt(total, low), wasm_f64x2_lt(total, high)),
                                         wasm_f64x2_ne(wasm_f64x2_convert_low_i32x4(whole), total));
      colours[y0] = static_cast<std::uint8_t>(wasm_i32x4_extract_lane(whole, 0));
      colours[y0 + 1] = static_cast<std::uint8_t>(wasm_i32x4_extract_lane(whole, 1));
      const std::uint32_t decided = wasm_i64x2_bitmask(quick);
      if (decided != 3) {
        for (int k = 0; k < 2; ++k) {
          if (!(decided >> k & 1)) {
            const int r = y0 + k;
            colours[r] = ExactPixel(t.exact, {a[r], b[r], c[r]}, column_sum);
          }
        }
      }
    }
    for (std::int16_t y = 0; y < kSquare; ++y) PutPixel(x, y, colours[y], surface);
  }
}
#endif

}  // namespace

void DrawFramePlain(const SineTableType& table, std::int16_t frame, pc::Surface& surface) {
  const Tables t(table);
  for (std::int16_t x = 0; x < kSquare; ++x) {
    const double column_sum = StoredColumnSum(t.exact, frame, x);
    for (std::int16_t y = 0; y < kSquare; ++y) {
      // The row's share is evaluated and stored afresh for every pixel.
      PutPixel(x, y, Pixel(t.exact, t.quick, RowIndices(frame, y), column_sum), surface);
    }
  }
}

video::VectorForm FrameForm() {
  static const video::VectorForm form = video::ProgramForm(video::ChosenForm(), kForms);
  return form;
}

void DescribeFrameForm(std::string* line, std::string* note) {
  *line = video::FormLine(kForms);
  *note = video::ChosenFormNote();
}

void DrawFrameWith(video::VectorForm form, const SineTableType& table, std::int16_t frame, pc::Surface& surface) {
#ifdef PLASMA_ARRAY_AVX2
  switch (video::ProgramForm(form, kForms)) {
    case video::VectorForm::kAvx512: return DrawFrameAvx512(table, frame, surface);
    case video::VectorForm::kAvx2: return DrawFrameAvx2(table, frame, surface);
    default: break;
  }
#elif defined(PLASMA_ARRAY_SIMD128)
  if (video::ProgramForm(form, kForms) == video::VectorForm::kSimd128) return DrawFrameSimd128(table, frame, surface);
#else
  (void)form;
#endif
  DrawFramePlain(table, frame, surface);
}

void DrawFrame(const SineTableType& table, std::int16_t frame, pc::Surface& surface) {
  DrawFrameWith(FrameForm(), table, frame, surface);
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

#include "plasma-tricks/plasma_tricks.h"

#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "plasma-tricks/forms.h"
#include "platform/pc/word16.h"
#include "video/video.h"

#ifdef PLASMA_CHECK_DEFINED
#include <valgrind/memcheck.h>
// Under memcheck: every byte of the buffer was written.
#define PLASMA_EXPECT_DEFINED(buffer) VALGRIND_CHECK_MEM_IS_DEFINED(buffer, sizeof(buffer))
#else
#define PLASMA_EXPECT_DEFINED(buffer) static_cast<void>(0)
#endif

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
                   30, UWord((frame << 2) + x),                //
                   20, UWord((x << 2) + frame));
  }
  return sums;
}

std::uint16_t RowSum(const SineTableType& table, std::uint16_t frame, std::uint16_t y) {
  return Sum3(table, 20, UWord((frame >> 3) + y),  //
              40, UWord((frame << 3) + y),         //
              40, UWord((y << 3) + frame));
}

void DrawFramePlain(const SineTableType& table, std::uint16_t frame, pc::Surface& surface) {
  const ColumnSumsType columns = ColumnSums(table, frame);
  std::uint8_t* out = surface.data();  // the running screen offset
  for (std::uint16_t y = 0; y < pc::kScreenHeight; ++y) {
    const std::uint16_t row_sum = RowSum(table, frame, y);
    for (int x = 0; x < pc::kScreenWidth; ++x) out[x] = Colour(columns[x], row_sum);
    out += pc::kScreenWidth;
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define PLASMA_TRICKS_AVX2 1
namespace {

constexpr int kWidth = pc::kScreenWidth;
constexpr int kHeight = pc::kScreenHeight;

// The table laid out for vector reads: entries 0..511 and then the period
// again, so that a run of indices that starts at a masked index i reads
// entry (i + k) mod 512 at i + k, for k up to 255.
struct RunTable {
  alignas(32) std::int16_t entries[512 + 256];
  explicit RunTable(const SineTableType& t) {
    std::memcpy(entries, t.data(), 512 * sizeof entries[0]);
    std::memcpy(entries + 512, t.data(), 256 * sizeof entries[0]);
  }
  const std::int16_t* at(unsigned index) const { return entries + (index & 511); }
};

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Load16(const std::int16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Entries p[0], p[4], ..., p[60]: the low word of every fourth, from four
// runs of sixteen, packed in order.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i EveryFourth(const std::int16_t* p) {
  const __m256i low = _mm256_set1_epi64x(0xFFFF);
  const __m256i a = _mm256_packus_epi32(_mm256_and_si256(Load16(p), low), _mm256_and_si256(Load16(p + 16), low));
  const __m256i b = _mm256_packus_epi32(_mm256_and_si256(Load16(p + 32), low), _mm256_and_si256(Load16(p + 48), low));
  // Per 128-bit half: a holds p[0], p[4] | p[16], p[20] of its two runs ...
  return _mm256_permutevar8x32_epi32(_mm256_packus_epi32(a, b), _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// The column parts of 16 columns from x0 (a multiple of 16), in the order
// that the pixel loop's pack puts back in place (see DrawFrameAvx2).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i ColumnPart(const RunTable& t, std::uint16_t f, int x0) {
  const auto x = static_cast<std::uint16_t>(x0);
  // first: (F >> 2) + (x >> 2), each entry for four columns in turn
  const __m128i q = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t.at(UWord((f >> 2) + (x >> 2)))));
  const __m256i first = _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(q),
                                            _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3,  //
                                                             4, 5, 4, 5, 4, 5, 4, 5, 6, 7, 6, 7, 6, 7, 6, 7));
  const __m256i second = Load16(t.at(UWord((f << 2) + x)));      // (F << 2) + x: a run
  const __m256i third = EveryFourth(t.at(UWord((x << 2) + f)));  // (x << 2) + F: every fourth
  return _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(first, _mm256_set1_epi16(50)),
                                           _mm256_mullo_epi16(second, _mm256_set1_epi16(30))),
                          _mm256_mullo_epi16(third, _mm256_set1_epi16(20)));
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i ColumnsPlusRow(const std::uint16_t* columns,
                                                                          __m256i row_sum) {
  return _mm256_add_epi16(_mm256_load_si256(reinterpret_cast<const __m256i*>(columns)), row_sum);
}

// The frame with sixteen column or row parts at once and 32 pixels a step.
// The pixel step adds the row part to two vectors of column parts, shifts
// them and packs them to bytes; the pack works within each 128-bit half, so
// the column parts are kept with columns 8..15 and 16..23 of every 32
// swapped, and the pack puts the pixels in order.
[[gnu::target("avx2")]] void DrawFrameAvx2(const SineTableType& table, std::uint16_t frame, pc::Surface& surface) {
  const RunTable t(table);
  alignas(32) std::uint16_t columns[kWidth];
  for (int x0 = 0; x0 < kWidth; x0 += 32) {
    const __m256i lo = ColumnPart(t, frame, x0), hi = ColumnPart(t, frame, x0 + 16);
    _mm256_store_si256(reinterpret_cast<__m256i*>(columns + x0), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_store_si256(reinterpret_cast<__m256i*>(columns + x0 + 16), _mm256_permute2x128_si256(lo, hi, 0x31));
  }
  alignas(32) std::uint16_t rows[kHeight + 8];
  {
    // (y << 3) + F steps by 8 a row: read one entry a row, also for the
    // eight rows beyond the screen that the last block reads.
    alignas(32) std::int16_t third[kHeight + 8];
    for (unsigned y = 0; y < kHeight + 8; ++y) third[y] = *t.at(UWord((y << 3) + frame));
    for (int y0 = 0; y0 < kHeight; y0 += 16) {
      // first (F >> 3) + y and second (F << 3) + y: runs; the last block
      // reads eight rows beyond the screen, which nobody uses.
      const auto y = static_cast<std::uint16_t>(y0);
      const __m256i first = Load16(t.at(UWord((frame >> 3) + y)));
      const __m256i second = Load16(t.at(UWord((frame << 3) + y)));
      const __m256i sum = _mm256_add_epi16(
          _mm256_add_epi16(_mm256_mullo_epi16(first, _mm256_set1_epi16(20)),
                           _mm256_mullo_epi16(second, _mm256_set1_epi16(40))),
          _mm256_mullo_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(third + y0)), _mm256_set1_epi16(40)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(rows + y0), sum);
    }
    PLASMA_EXPECT_DEFINED(third);
  }
  PLASMA_EXPECT_DEFINED(columns);
  PLASMA_EXPECT_DEFINED(rows);
  std::uint8_t* out = surface.data();  // the running screen offset
  for (int y = 0; y < kHeight; ++y, out += kWidth) {
    const __m256i row_sum = _mm256_set1_epi16(static_cast<std::int16_t>(rows[y]));
#pragma GCC unroll 10
    for (int x = 0; x < kWidth; x += 32) {
      // The shift right by 10 of one half as the high word of a product with
      // 64: the two halves then use different parts of the processor.
      const __m256i a = _mm256_mulhi_epu16(ColumnsPlusRow(columns + x, row_sum), _mm256_set1_epi16(64));
      const __m256i b = _mm256_srli_epi16(ColumnsPlusRow(columns + x + 16, row_sum), 10);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_packus_epi16(a, b));  // 0..63: no saturation
    }
  }
}

}  // namespace
#endif

video::VectorForm FrameForm() {
  static const video::VectorForm form = video::ProgramForm(video::ChosenForm(), kForms);
  return form;
}

void DescribeFrameForm(std::string* line, std::string* note) {
  *line = video::FormLine(kForms);
  *note = video::ChosenFormNote();
}

void DrawFrameWith(video::VectorForm form, const SineTableType& table, std::uint16_t frame, pc::Surface& surface) {
  switch (video::ProgramForm(form, kForms)) {
#ifdef PLASMA_TRICKS_X86
    case video::VectorForm::kAvx512: return forms::DrawFrameAvx512(table, frame, surface);
    case video::VectorForm::kAvx2: return DrawFrameAvx2(table, frame, surface);
    case video::VectorForm::kSse2: return forms::DrawFrameSse2(table, frame, surface);
#endif
#ifdef PLASMA_TRICKS_SIMD128
    case video::VectorForm::kSimd128: return forms::DrawFrameSimd128(table, frame, surface);
#endif
    default: return DrawFramePlain(table, frame, surface);
  }
}

void DrawFrame(const SineTableType& table, std::uint16_t frame, pc::Surface& surface) {
  DrawFrameWith(FrameForm(), table, frame, surface);
}

}  // namespace plasma_tricks

#include "plasma-palette/bracketed.h"

#include "plasma-palette/bracketed_parts.h"

#include <algorithm>

#include "platform/pc/word16.h"

namespace plasma_palette::bracketed {
namespace {

using namespace detail;

constexpr int kPixels = pc::kScreenWidth * pc::kScreenHeight;

thread_local int g_unsettled = 0;

// The terms of row r in the order of its pixels, after the last kBracket - 1
// terms of row r - 1 (which the first pixels' chains start from): entry i
// belongs to pixel 320 r - (kBracket - 1) + i.
struct RowTerms {
  alignas(32) std::uint16_t at[kBracket - 1 + kWidth + 16];
  void Fill(const FrameTerms& t, int r) {
    for (int i = 0; i < kBracket - 1; ++i) {
      at[i] = r == 0 ? 0 : pc::UWord(t.columns[kWidth - (kBracket - 1) + i] + t.rows[r - 1]);
    }
    for (int x = 0; x < kWidth; ++x) at[kBracket - 1 + x] = pc::UWord(t.columns[x] + t.rows[r]);
  }
};

// The bounds of the blocks of 32 pixels of a row: lane i of a block the
// values that pixel x0 + i takes when pixel x0 + i - kBracket had 0 or 2047.
// A block whose bounds all meet is written at once; for the others the
// bounds are kept for the settling.
constexpr int kBlocks = kWidth / kBlock;
struct RowBounds {
  bool met[kBlocks];
  std::uint16_t last[kBlocks];  // a met block's last value
  alignas(64) std::uint16_t low[kBlocks][kBlock], high[kBlocks][kBlock];
};

// Lane by lane.
void PlainRow(const FrameTerms& t, int r, int x_begin, int x_end, RowTerms* row, std::uint8_t* out, RowBounds* b) {
  row->Fill(t, r);
  for (int x0 = x_begin; x0 < x_end; x0 += kBlock) {
    const int k = x0 / kBlock;
    bool all_met = true;
    for (int i = 0; i < kBlock; ++i) {
      unsigned low = 0, high = kHighest;
      for (int j = 0; j < kBracket; ++j) {
        const unsigned term = row->at[x0 + i + j];
        low = (low + term) >> 5;
        high = (high + term) >> 5;
      }
      b->low[k][i] = static_cast<std::uint16_t>(low);
      b->high[k][i] = static_cast<std::uint16_t>(high);
      all_met = all_met && low == high;
    }
    b->met[k] = all_met;
    b->last[k] = b->low[k][kBlock - 1];
    if (all_met) {
      for (int i = 0; i < kBlock; ++i) out[x0 + i] = static_cast<std::uint8_t>(b->low[k][i]);
    }
  }
}

#ifdef PLASMA_BRACKETED_AVX2
// Sixteen lanes to a vector.
[[gnu::target("avx2")]] void VectorRow(const FrameTerms& t, int r, int x_begin, int x_end, std::uint8_t* out,
                                       RowBounds* b) {
  const __m256i row_sum = _mm256_set1_epi16(static_cast<std::int16_t>(t.rows[r]));
  // In the first block, the chains of lanes below kBracket - 1 - j start in
  // the row before: their terms at step j take that row's sum.
  __m256i first_adds[kBracket];
  const __m256i before = _mm256_set1_epi16(static_cast<std::int16_t>(r == 0 ? 0 : t.rows[r - 1]));
  for (int j = 0; j < kBracket; ++j) {
    const __m256i lane = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    first_adds[j] = _mm256_blendv_epi8(row_sum, before, _mm256_cmpgt_epi16(_mm256_set1_epi16(kBracket - 1 - j), lane));
  }
  for (int x0 = x_begin; x0 < x_end; x0 += kBlock) {
    const int k = x0 / kBlock;
    // Lane i at step j: the terms of pixel x0 + i - (kBracket - 1) + j.
    const std::uint16_t* terms = t.wrapped.data() + x0;
    __m256i low0 = _mm256_setzero_si256(), low1 = low0;
    __m256i high0 = _mm256_set1_epi16(static_cast<std::int16_t>(kHighest)), high1 = high0;
#pragma GCC unroll 4
    for (int j = 0; j < kBracket; ++j) {
      const __m256i add = x0 == 0 ? first_adds[j] : row_sum;
      const __m256i t0 = _mm256_add_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(terms + j)), add);
      const __m256i t1 =
          _mm256_add_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(terms + 16 + j)), row_sum);
      low0 = _mm256_srli_epi16(_mm256_add_epi16(low0, t0), 5);
      low1 = _mm256_srli_epi16(_mm256_add_epi16(low1, t1), 5);
      high0 = _mm256_srli_epi16(_mm256_add_epi16(high0, t0), 5);
      high1 = _mm256_srli_epi16(_mm256_add_epi16(high1, t1), 5);
    }
    const __m256i met = _mm256_and_si256(_mm256_cmpeq_epi16(low0, high0), _mm256_cmpeq_epi16(low1, high1));
    b->met[k] = _mm256_movemask_epi8(met) == -1;
    b->last[k] = static_cast<std::uint16_t>(_mm256_extract_epi16(low1, 15));
    if (b->met[k]) {
      const __m256i byte = _mm256_set1_epi16(0xFF);
      const __m256i packed = _mm256_packus_epi16(_mm256_and_si256(low0, byte), _mm256_and_si256(low1, byte));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x0), _mm256_permute4x64_epi64(packed, 0xD8));
    } else {
      _mm256_store_si256(reinterpret_cast<__m256i*>(b->low[k]), low0);
      _mm256_store_si256(reinterpret_cast<__m256i*>(b->low[k] + 16), low1);
      _mm256_store_si256(reinterpret_cast<__m256i*>(b->high[k]), high0);
      _mm256_store_si256(reinterpret_cast<__m256i*>(b->high[k] + 16), high1);
    }
  }
}

// 32 lanes to a vector, and one chain: the one from 0. With the sums of a
// chain's steps within 16 bits, k steps from a value v give
// floor((v + S) / 32^k), S the sum of the k terms weighted 1, 32, 32^2, ...;
// the chain from 0 gives L = floor(S / 32^k) and leaves the remainder
// R = S - 32^k L, whose 5-bit digits are the remainders of the chain's steps.
// From any v up to 2047 the value is L + floor((v + R) / 2^25): L itself
// unless R >= 2^25 - 2^11, which is when bits 11 to 24 of R, the upper four
// of the third step's remainder and all of the fourth's and fifth's, are
// ones. That is exactly where the chains from 0 and from 2047 would part; an
// undecided lane gets L + 1 as its high bound, which the settling needs
// only to tell it from a decided one.
[[PLASMA_AVX512, gnu::always_inline]] inline __m512i Term(const std::uint16_t* terms, __m512i add) {
  return _mm512_add_epi16(_mm512_loadu_si512(terms), add);
}

[[PLASMA_AVX512, gnu::always_inline]] inline unsigned VectorRow512(const FrameTerms& t, int r, int x_begin, int x_end,
                                                                   std::uint8_t* out, RowBounds* b) {
  static_assert(kBracket == 5 && kBlock == 32);
  const __m512i row_sum = _mm512_set1_epi16(static_cast<std::int16_t>(t.rows[r]));
  const __m512i before = _mm512_set1_epi16(static_cast<std::int16_t>(r == 0 ? 0 : t.rows[r - 1]));
  // In the first block, the chains of lanes below kBracket - 1 - j start in
  // the row before: their terms at step j take that row's sum.
  __m512i first_adds[kBracket];
  for (int j = 0; j < kBracket; ++j) {
    first_adds[j] = _mm512_mask_blend_epi16((__mmask32{1} << (kBracket - 1 - j)) - 1, row_sum, before);
  }
  const __m512i repeated[kBracket] = {row_sum, row_sum, row_sum, row_sum, row_sum};
  const __m512i digit = _mm512_set1_epi16(31), one = _mm512_set1_epi16(1);
  unsigned unmet = 0;
  for (int x0 = x_begin; x0 < x_end; x0 += kBlock) {
    const int k = x0 / kBlock;
    // Lane i at step j: the terms of pixel x0 + i - (kBracket - 1) + j.
    const std::uint16_t* terms = t.wrapped.data() + x0;
    const __m512i* adds = x0 == 0 ? first_adds : repeated;
    __m512i low = _mm512_srli_epi16(Term(terms + 0, adds[0]), 5);
    low = _mm512_srli_epi16(_mm512_add_epi16(low, Term(terms + 1, adds[1])), 5);
    const __m512i s3 = _mm512_add_epi16(low, Term(terms + 2, adds[2]));
    low = _mm512_srli_epi16(s3, 5);
    const __m512i s4 = _mm512_add_epi16(low, Term(terms + 3, adds[3]));
    low = _mm512_srli_epi16(s4, 5);
    const __m512i s5 = _mm512_add_epi16(low, Term(terms + 4, adds[4]));
    low = _mm512_srli_epi16(s5, 5);
    // (s3 | 1) & s4 & s5, its low five bits all ones: undecided.
    const __m512i digits = _mm512_ternarylogic_epi32(_mm512_or_si512(s3, one), s4, s5, 0x80);
    const __mmask32 undecided = _mm512_cmpeq_epi16_mask(_mm512_and_si512(digits, digit), digit);
    _mm512_store_si512(b->low[k], low);
    if (undecided == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x0), _mm512_maskz_cvtepi16_epi8(~__mmask32{0}, low));
    } else {
      unmet |= 1u << k;
      _mm512_store_si512(b->high[k], _mm512_mask_add_epi16(low, undecided, low, one));
    }
  }
  return unmet;
}

// The terms of row r for the chains of its pixels in the order of the
// pixels, after the last kBracket - 1 terms of row r - 1 (the terms the
// chains of the row's first pixels start with): entry i belongs to pixel
// 320 r - (kBracket - 1) + i. Only the first kBracket - 1 + kWidth are used.
constexpr int kRowTermVectors = (kBracket - 1 + kWidth + 31) / 32;
struct alignas(64) RowTerms512 {
  std::uint16_t at[32 * kRowTermVectors];
};

[[PLASMA_AVX512, gnu::always_inline]] inline void FillRow512(const FrameTerms& t, int r, RowTerms512* row) {
  const __m512i row_sum = _mm512_set1_epi16(static_cast<std::int16_t>(t.rows[r]));
  const __m512i before = _mm512_set1_epi16(static_cast<std::int16_t>(r == 0 ? 0 : t.rows[r - 1]));
  const std::uint16_t* columns = t.wrapped.data();
  constexpr __mmask32 kBefore = (__mmask32{1} << (kBracket - 1)) - 1;
  _mm512_store_si512(row->at,
                     _mm512_add_epi16(_mm512_loadu_si512(columns), _mm512_mask_blend_epi16(kBefore, row_sum, before)));
  for (int v = 1; v < kRowTermVectors - 1; ++v) {
    _mm512_store_si512(row->at + 32 * v, _mm512_add_epi16(_mm512_loadu_si512(columns + 32 * v), row_sum));
  }
  constexpr int kLast = 32 * (kRowTermVectors - 1);
  _mm512_store_si512(
      row->at + kLast,
      _mm512_add_epi16(_mm512_maskz_loadu_epi16((__mmask32{1} << (kBracket - 1 + kWidth - kLast)) - 1, columns + kLast),
                       row_sum));
}

// The blocks [x_begin, x_end) of a row on the assumption that all of them
// meet: their bytes written, and whether they did meet (if not, the row is
// to be drawn again by VectorRow512, which keeps the bounds). If they did,
// *last is the value of the row's last pixel drawn.
[[PLASMA_AVX512, gnu::always_inline]] inline bool MetRow512(const RowTerms512& row, int x_begin, int x_end,
                                                            std::uint8_t* out, std::uint16_t* last) {
  static_assert(kBracket == 5 && kBlock == 32);
  const __m512i low_digits = _mm512_set1_epi16(31), upper_digits = _mm512_set1_epi16(30);
  // The least over the blocks of each lane's test: 0 where a lane was left
  // undecided.
  __m512i least = low_digits, low = _mm512_setzero_si512();
  for (int x0 = x_begin; x0 < x_end; x0 += kBlock) {
    const std::uint16_t* terms = row.at + x0;
    __m512i v = _mm512_srli_epi16(_mm512_loadu_si512(terms), 5);
    v = _mm512_srli_epi16(_mm512_add_epi16(v, _mm512_loadu_si512(terms + 1)), 5);
    const __m512i s3 = _mm512_add_epi16(v, _mm512_loadu_si512(terms + 2));
    v = _mm512_srli_epi16(s3, 5);
    const __m512i s4 = _mm512_add_epi16(v, _mm512_loadu_si512(terms + 3));
    v = _mm512_srli_epi16(s4, 5);
    const __m512i s5 = _mm512_add_epi16(v, _mm512_loadu_si512(terms + 4));
    low = _mm512_srli_epi16(s5, 5);
    // The low five bits of s4 and s5 and bits 1 to 4 of s3 all ones
    // (undecided): ~(s4 & s5) & 31 | ~s3 & 30 is 0.
    const __m512i not45 = _mm512_ternarylogic_epi32(s4, s5, low_digits, 0x2A);
    least = _mm512_min_epu16(least, _mm512_ternarylogic_epi32(s3, not45, upper_digits, 0xCE));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x0), _mm512_maskz_cvtepi16_epi8(~__mmask32{0}, low));
  }
  if (_mm512_testn_epi16_mask(least, least) != 0) return false;
  *last = static_cast<std::uint16_t>(_mm_extract_epi16(_mm512_maskz_extracti32x4_epi32(0xF, low, 3), 7));
  return true;
}

// Whole rows of the span [n, end) in turn, while every block of a row meets:
// returns where it stopped, the start of the first row with a block that did
// not meet (its bounds in *b, its blocks' flags in *unmet) or `end`. *last is
// the value of the pixel before that, if any row was drawn.
[[PLASMA_AVX512]] int VectorRows512(const FrameTerms& t, int n, int end, pc::Surface& surface, RowBounds* b,
                                    unsigned* unmet, std::uint16_t* last) {
  // Each row's terms are formed a row ahead, so that they are in the cache,
  // not still on their way there, when the row reads them.
  RowTerms512 rows[2];
  if (n < end) FillRow512(t, n / kWidth, &rows[(n / kWidth) % 2]);
  while (n < end) {
    const int r = n / kWidth, x_begin = n % kWidth;
    const int x_end = std::min(kWidth, x_begin + (end - n));
    if (r + 1 < pc::kScreenHeight) FillRow512(t, r + 1, &rows[(r + 1) % 2]);
    if (!MetRow512(rows[r % 2], x_begin, x_end, surface.data() + r * kWidth, last)) {
      *unmet = VectorRow512(t, r, x_begin, x_end, surface.data() + r * kWidth, b);
      return n;
    }
    n = r * kWidth + x_end;
  }
  return n;
}
#endif

// The forms of the bounds: lane by lane, AVX2 with two chains, AVX-512 with one.
enum Form { kPlainForm, kAvx2Form, kAvx512Form };

Form FormOf(video::VectorForm form) {
#ifdef PLASMA_BRACKETED_AVX2
  switch (video::ProgramForm(form, kForms)) {
    case video::VectorForm::kAvx512: return kAvx512Form;
    case video::VectorForm::kAvx2: return kAvx2Form;
    default: break;
  }
#else
  (void)form;
#endif
  return kPlainForm;
}

template <Form kForm>
Span DrawSpanOf(const FrameTerms& terms, int begin, int end, const std::uint16_t* before, pc::Surface& surface) {
  Span span;
  span.head_end = begin;
  bool known = before != nullptr;  // the value of the pixel before the next one
  std::uint16_t value = known ? *before : 0;
  bool in_head = !known;
  RowTerms row;
  RowBounds b;
  for (int n = begin; n < end;) {
    const int r = n / kWidth, x_begin = n % kWidth;
    const int x_end = std::min(kWidth, x_begin + (end - n));
    std::uint8_t* out = surface.data() + r * kWidth;
#ifdef PLASMA_BRACKETED_AVX2
    if constexpr (kForm == kAvx512Form) {
      constexpr int kGroupPixels = kLaneRows * kWidth;
      if (x_begin == 0 && end - n >= kGroupPixels) {
        // Whole groups of rows, each row's chain from the bounds over the
        // row before; the rows whose start they leave open settled in
        // order, or left to the head while the value before is unknown.
        const int groups = std::min(kLaneGroups, (end - n) / kGroupPixels);
        std::uint16_t row_end[kLaneRows * kLaneGroups];
        std::uint32_t open[kLaneGroups];
        DrawRowGroups512(groups, terms, r, known ? &value : nullptr, surface, row_end, open);
        for (int i = 0; i < kLaneRows * groups; ++i) {
          const int row = r + i;
          if ((open[i / kLaneRows] >> (i % kLaneRows) & 1) != 0) {
            g_unsettled += kWidth;
            if (!known) continue;  // the head: SettleHead draws it
            std::uint8_t* pixels = surface.data() + row * kWidth;
            for (int x = 0; x < kWidth; ++x) {
              value = static_cast<std::uint16_t>(pc::UWord(value + terms.columns[static_cast<std::size_t>(x)] +
                                                           terms.rows[static_cast<std::size_t>(row)]) >>
                                                 5);
              pixels[x] = static_cast<std::uint8_t>(value);
            }
            continue;
          }
          if (in_head) span.head_end = row * kWidth;
          in_head = false;
          known = true;
          value = row_end[i];
        }
        n += groups * kGroupPixels;
        continue;
      }
      // Rows whose blocks all meet (nearly all) at once, up to the next
      // whole group of rows; the value before the next pixel is then the
      // last of them.
      const int next_row = (r + 1) * kWidth;
      const int blocks_end = x_begin != 0 && end - next_row >= kGroupPixels ? next_row : end;
      unsigned unmet = 0;
      std::uint16_t last = 0;
      const int stop = VectorRows512(terms, n, blocks_end, surface, &b, &unmet, &last);
      if (stop != n) {
        value = last;
        known = true;
        if (in_head) span.head_end = n;
        in_head = false;
        n = stop;
        continue;  // the next row, whose bounds are in b, or a group of rows
      }
      for (int x0 = x_begin; x0 < x_end; x0 += kBlock) {
        const int k = x0 / kBlock;
        b.met[k] = (unmet >> k & 1) == 0;
        b.last[k] = b.low[k][kBlock - 1];
      }
    } else if constexpr (kForm == kAvx2Form) {
      VectorRow(terms, r, x_begin, x_end, out, &b);
    } else
#endif
    {
      PlainRow(terms, r, x_begin, x_end, &row, out, &b);
    }
    for (int x0 = x_begin; x0 < x_end; x0 += kBlock) {
      const int k = x0 / kBlock;
      if (b.met[k]) {
        value = b.last[k];
        known = true;
        if (in_head) span.head_end = r * kWidth + x0;
        in_head = false;
        continue;
      }
      // Where the bounds met, the value is decided; elsewhere it follows
      // from the pixel before, once that is known.
      for (int i = 0; i < kBlock; ++i) {
        if (b.low[k][i] == b.high[k][i]) {
          value = b.low[k][i];
          if (in_head) span.head_end = r * kWidth + x0 + i;
          in_head = false;
          known = true;
        } else {
          ++g_unsettled;
          if (!known) continue;  // the head: SettleHead draws it
          value = static_cast<std::uint16_t>(
              (value + terms.columns[static_cast<std::size_t>(x0 + i)] + terms.rows[static_cast<std::size_t>(r)]) >> 5);
        }
        out[x0 + i] = static_cast<std::uint8_t>(value);
      }
    }
    n = r * kWidth + x_end;
  }
  if (in_head) span.head_end = end;
  span.last_known = known;
  span.last = value;
  return span;
}

template <Form kForm>
std::uint16_t DrawFrameOf(const SineTableType& table, std::uint16_t frame, std::uint16_t accumulator,
                          std::uint8_t port_byte, pc::Surface& surface) {
  const FrameTerms terms =
      TermsWith(kForm == kAvx512Form ? video::VectorForm::kAvx512 : video::VectorForm::kPlain, table, frame);
  if (!terms.bounded) return plasma_palette::DrawFrame(table, frame, accumulator, port_byte, surface);
#ifdef PLASMA_BRACKETED_AVX2
  if constexpr (kForm == kAvx512Form) {
    // From the first pixel on, by groups of rows.
    const auto start = static_cast<std::uint16_t>((accumulator & 0xFF00u) | port_byte);
    return DrawSpanOf<kForm>(terms, 0, kPixels, &start, surface).last;
  }
#endif
  const std::uint16_t first = DrawFirstBlock(terms, accumulator, port_byte, surface);
  return DrawSpanOf<kForm>(terms, kBlock, kPixels, &first, surface).last;
}

}  // namespace

FrameTerms TermsOf(const SineTableType& table, std::uint16_t frame) { return TermsWith(FrameForm(), table, frame); }

FrameTerms TermsWith(video::VectorForm form, const SineTableType& table, std::uint16_t frame) {
  FrameTerms terms;
  int most = 0;
#ifdef PLASMA_BRACKETED_AVX2
  if (FormOf(form) == kAvx512Form) {
    most = VectorSums(table, frame, terms);
  } else
#endif
  {
    (void)form;
    PlainSums(table, frame, terms);
    for (int i = 0; i < kBracket - 1; ++i)
      terms.wrapped[static_cast<std::size_t>(i)] = terms.columns[kWidth - (kBracket - 1) + i];
    std::copy(terms.columns.begin(), terms.columns.end(), terms.wrapped.begin() + (kBracket - 1));
    most = *std::max_element(terms.columns.begin(), terms.columns.end()) +
           *std::max_element(terms.rows.begin(), terms.rows.end());
  }
  terms.bounded = most + kHighest <= 0xFFFF;
  return terms;
}

std::uint16_t DrawFirstBlock(const FrameTerms& terms, std::uint16_t accumulator, std::uint8_t port_byte,
                             pc::Surface& surface) {
  auto value = static_cast<std::uint16_t>((accumulator & 0xFF00u) | port_byte);
  for (int x = 0; x < kBlock; ++x) {
    value =
        static_cast<std::uint16_t>(pc::UWord(value + terms.columns[static_cast<std::size_t>(x)] + terms.rows[0]) >> 5);
    surface[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(value);
  }
  return value;
}

Span DrawSpanWith(video::VectorForm form, const FrameTerms& terms, int begin, int end, const std::uint16_t* before,
                  pc::Surface& surface) {
  switch (FormOf(form)) {
    case kAvx512Form: return DrawSpanOf<kAvx512Form>(terms, begin, end, before, surface);
    case kAvx2Form: return DrawSpanOf<kAvx2Form>(terms, begin, end, before, surface);
    default: return DrawSpanOf<kPlainForm>(terms, begin, end, before, surface);
  }
}

Span DrawSpan(const FrameTerms& terms, int begin, int end, const std::uint16_t* before, pc::Surface& surface) {
  return DrawSpanWith(FrameForm(), terms, begin, end, before, surface);
}

video::VectorForm FrameForm() {
  static const video::VectorForm form = video::ProgramForm(video::ChosenForm(), kForms);
  return form;
}

std::uint16_t SettleHead(const FrameTerms& terms, int begin, const Span& span, std::uint16_t before,
                         pc::Surface& surface) {
  std::uint16_t value = before;
  for (int n = begin; n < span.head_end; ++n) {
    const std::size_t x = static_cast<std::size_t>(n % kWidth), r = static_cast<std::size_t>(n / kWidth);
    value = static_cast<std::uint16_t>((value + terms.columns[x] + terms.rows[r]) >> 5);
    surface[static_cast<std::size_t>(n)] = static_cast<std::uint8_t>(value);
  }
  return span.last_known ? span.last : value;
}

std::uint16_t DrawFrameWith(video::VectorForm form, const SineTableType& table, std::uint16_t frame,
                            std::uint16_t accumulator, std::uint8_t port_byte, pc::Surface& surface) {
  switch (FormOf(form)) {
    case kAvx512Form: return DrawFrameOf<kAvx512Form>(table, frame, accumulator, port_byte, surface);
    case kAvx2Form: return DrawFrameOf<kAvx2Form>(table, frame, accumulator, port_byte, surface);
    default: return DrawFrameOf<kPlainForm>(table, frame, accumulator, port_byte, surface);
  }
}

std::uint16_t DrawFrame(const SineTableType& table, std::uint16_t frame, std::uint16_t accumulator,
                        std::uint8_t port_byte, pc::Surface& surface) {
  return DrawFrameWith(FrameForm(), table, frame, accumulator, port_byte, surface);
}

std::uint16_t DrawFramePlain(const SineTableType& table, std::uint16_t frame, std::uint16_t accumulator,
                             std::uint8_t port_byte, pc::Surface& surface) {
  return DrawFrameWith(video::VectorForm::kPlain, table, frame, accumulator, port_byte, surface);
}

int UnsettledPixels(bool reset) {
  const int n = g_unsettled;
  if (reset) g_unsettled = 0;
  return n;
}

}  // namespace plasma_palette::bracketed

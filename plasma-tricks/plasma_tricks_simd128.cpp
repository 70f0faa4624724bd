#include <cstring>

#include "plasma-tricks/forms.h"
#include "platform/pc/word16.h"

#ifdef PLASMA_TRICKS_SIMD128
#include <wasm_simd128.h>

namespace plasma_tricks::forms {
namespace {

using pc::UWord;

constexpr int kWidth = pc::kScreenWidth;
constexpr int kHeight = pc::kScreenHeight;

// The table laid out for vector reads: entries 0..511 and then the first
// half of the period again, so that a run of indices that starts at a masked
// index i reads entry (i + k) mod 512 at i + k, for k up to 255.
struct RunTable {
  alignas(16) std::int16_t entries[512 + 256];
  explicit RunTable(const SineTableType& t) {
    std::memcpy(entries, t.data(), 512 * sizeof entries[0]);
    std::memcpy(entries + 512, t.data(), 256 * sizeof entries[0]);
  }
  const std::int16_t* at(unsigned index) const { return entries + (index & 511); }
};

inline v128_t Load8(const void* p) { return wasm_v128_load(p); }

// p[0], p[4], ..., p[28].
inline v128_t EveryFourth(const std::int16_t* p) {
  const v128_t ab = wasm_i16x8_shuffle(Load8(p), Load8(p + 8), 0, 4, 8, 12, 0, 4, 8, 12);
  const v128_t cd = wasm_i16x8_shuffle(Load8(p + 16), Load8(p + 24), 0, 4, 8, 12, 0, 4, 8, 12);
  return wasm_i16x8_shuffle(ab, cd, 0, 1, 2, 3, 8, 9, 10, 11);
}

// The column parts of the eight columns from x0 (a multiple of 8).
inline v128_t ColumnPart(const RunTable& t, std::uint16_t f, int x0) {
  const auto x = static_cast<std::uint16_t>(x0);
  // first: (F >> 2) + (x >> 2), each entry for four columns in turn
  const v128_t pair = wasm_v128_load32_zero(t.at(UWord((f >> 2) + (x >> 2))));
  const v128_t first = wasm_i16x8_shuffle(pair, pair, 0, 0, 0, 0, 1, 1, 1, 1);
  const v128_t second = Load8(t.at(UWord((f << 2) + x)));       // (F << 2) + x: a run
  const v128_t third = EveryFourth(t.at(UWord((x << 2) + f)));  // (x << 2) + F: every fourth
  return wasm_i16x8_add(
      wasm_i16x8_add(wasm_i16x8_mul(first, wasm_i16x8_splat(50)), wasm_i16x8_mul(second, wasm_i16x8_splat(30))),
      wasm_i16x8_mul(third, wasm_i16x8_splat(20)));
}

// Eight column parts plus the row part, shifted right by 10: 0..63.
inline v128_t Part(const std::uint16_t* columns, v128_t row_sum) {
  return wasm_u16x8_shr(wasm_i16x8_add(wasm_v128_load(columns), row_sum), 10);
}

}  // namespace

// The pixel step adds the row part to two vectors of eight column parts,
// shifts them and narrows them to sixteen bytes (0..63: no saturation).
void DrawFrameSimd128(const SineTableType& table, std::uint16_t frame, pc::Surface& surface) {
  const RunTable t(table);
  alignas(16) std::uint16_t columns[kWidth];
  for (int x0 = 0; x0 < kWidth; x0 += 8) wasm_v128_store(columns + x0, ColumnPart(t, frame, x0));
  std::uint8_t* out = surface.data();  // the running screen offset
  for (std::uint16_t y = 0; y < kHeight; ++y, out += kWidth) {
    const v128_t row_sum = wasm_i16x8_splat(static_cast<std::int16_t>(RowSum(table, frame, y)));
#pragma clang loop unroll_count(4)
    for (int x = 0; x < kWidth; x += 16) {
      wasm_v128_store(out + x, wasm_u8x16_narrow_i16x8(Part(columns + x, row_sum), Part(columns + x + 8, row_sum)));
    }
  }
}

}  // namespace plasma_tricks::forms
#endif

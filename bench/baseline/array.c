#include <stdint.h>
#include <string.h>

#include "baseline.h"
#include "row_offset.h"

/* A store into the six-byte real, on the bits of the x87 extended value: the
 * top 40 bits of the 64-bit significand, plus the first bit dropped (halves
 * away from zero), and zero below 2^-128. These programs never overflow it. */
/* On a cache line of its own, and the frame function too: where the helper
 * fell in a line once moved the frame's time by a factor of five. */
__attribute__((aligned(64), noinline)) static long double store40(long double w) {
  uint64_t m;
  uint16_t sign_exp;
  unsigned char raw[sizeof(long double)];
  memcpy(raw, &w, sizeof w);
  memcpy(&m, raw, 8);
  memcpy(&sign_exp, raw + 8, 2);
  int e = sign_exp & 0x7FFF;
  if (e < 16383 - 128 || (m >> 63) == 0) return 0;
  uint64_t top = (m >> 24) + ((m >> 23) & 1);
  if (top >> 40) {
    top >>= 1;
    ++e;
  }
  m = top << 24;
  sign_exp = (uint16_t)((sign_exp & 0x8000) | e);
  memcpy(raw, &m, 8);
  memcpy(raw + 8, &sign_exp, 2);
  memcpy(&w, raw, sizeof w);
  return w;
}

__attribute__((aligned(64))) void baseline_array_frame(const long double table[361], int16_t frame, uint8_t* surface) {
  baseline_fill_row_offset();
  for (int16_t x = 0; x <= 100; ++x) {
    int16_t i1 = (int16_t)(4 * x + frame);
    int16_t i2 = (int16_t)(4 * frame + x);
    int16_t i3 = (int16_t)(x / 4 + frame / 4);
    long double column_sum =
        store40((20 * table[baseline_degree(i1)] + 30 * table[baseline_degree(i2)]) + 50 * table[baseline_degree(i3)]);
    for (int16_t y = 0; y <= 100; ++y) {
      int16_t i4 = (int16_t)(6 * y + frame);
      int16_t i5 = (int16_t)(6 * frame + y);
      int16_t i6 = (int16_t)(frame / 6 + y);
      long double row_sum = store40((40 * table[baseline_degree(i4)] + 40 * table[baseline_degree(i5)]) +
                                    20 * table[baseline_degree(i6)]);
      int32_t total = (int32_t)(column_sum + row_sum);
      baseline_put_pixel(x, y, (uint8_t)total, surface);
    }
  }
}

#include <math.h>

#include "baseline.h"
#include "row_offset.h"

/* A store into the six-byte real: 40 significant bits, halves away from
 * zero, and zero below 2^-128. */
static long double store40(long double w) {
  if (fabsl(w) < 0x1p-128L) return 0;
  int e;
  long double m = ldexpl(frexpl(fabsl(w), &e), 40);
  m = floorl(m + 0.5L);
  return copysignl(ldexpl(m, e - 40), w);
}

void baseline_array_frame(const long double table[361], int16_t frame, uint8_t* surface) {
  baseline_fill_row_offset();
  for (int16_t x = 0; x <= 100; ++x) {
    int16_t i1 = (int16_t)(4 * x + frame);
    int16_t i2 = (int16_t)(4 * frame + x);
    int16_t i3 = (int16_t)(x / 4 + frame / 4);
    long double column_sum = store40((20 * table[baseline_degree(i1)] + 30 * table[baseline_degree(i2)]) +
                                     50 * table[baseline_degree(i3)]);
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

/* y * 320 for the 200 rows, filled on first use. */
#ifndef PLASMA_BENCH_ROW_OFFSET_H
#define PLASMA_BENCH_ROW_OFFSET_H

#include <stdint.h>

static uint16_t baseline_row_offset[200];

static void baseline_fill_row_offset(void) {
  if (baseline_row_offset[1] != 0) return;
  for (int y = 0; y < 200; ++y) baseline_row_offset[y] = (uint16_t)(y * 320);
}

static inline void baseline_put_pixel(int16_t x, int16_t y, uint8_t colour, uint8_t* surface) {
  surface[(uint16_t)(baseline_row_offset[y] + x)] = colour;
}

/* Remainder by 360 with the sign of the dividend; a negative one stands for
 * the same angle 360 further on. */
static inline int baseline_degree(int16_t v) {
  int r = v % 360;
  return r < 0 ? r + 360 : r;
}

#endif

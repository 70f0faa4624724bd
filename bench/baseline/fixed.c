/*
 * Draws the 101 by 101 square of one frame in 16-bit integers. Each x gets a weighted sum of three
 * table values, each pixel adds a row sum of three more, and the top six bits of the total are the
 * colour.
 */
#include "baseline.h"
#include "row_offset.h"

void baseline_fixed_frame(const int16_t table[361], int16_t frame, uint8_t* surface) {
  baseline_fill_row_offset();
  for (int16_t x = 0; x <= 100; ++x) {
    int16_t a = (int16_t)(frame / 4 + x / 4);
    /* The cast keeps 16 bits: at frame 8192 and x 0, 32768 becomes -32768, which baseline_degree
       maps to 352. */
    int16_t b = (int16_t)(4 * frame + x);
    int16_t c = (int16_t)(4 * x + frame);
    int16_t column_sum = (int16_t)(50 * table[baseline_degree(a)]);
    column_sum = (int16_t)(column_sum + (int16_t)(30 * table[baseline_degree(b)]));
    column_sum = (int16_t)(column_sum + (int16_t)(20 * table[baseline_degree(c)]));
    for (int16_t y = 0; y <= 100; ++y) {
      int16_t d = (int16_t)(6 * frame + y);
      int16_t e = (int16_t)(6 * y + frame);
      int16_t f = (int16_t)(frame / 6 + y);
      int16_t row_sum = (int16_t)(40 * table[baseline_degree(d)]);
      row_sum = (int16_t)(row_sum + (int16_t)(40 * table[baseline_degree(e)]));
      row_sum = (int16_t)(row_sum + (int16_t)(20 * table[baseline_degree(f)]));
      uint8_t colour = (uint8_t)((uint16_t)(column_sum + row_sum) >> 10);
      baseline_put_pixel(x, y, colour, surface);
    }
  }
}

/*
 * Draws the full 320 by 200 screen in two passes: the first stores one sum per column, the second
 * adds each row's sum to them and keeps the top six bits of the 16-bit total.
 */
#include "baseline.h"

void baseline_tricks_frame(const int16_t table[513], uint16_t frame, uint8_t* surface) {
  static uint16_t column_sums[320];
  for (uint16_t x = 0; x < 320; ++x) {
    uint16_t first = (uint16_t)((frame >> 2) + (x >> 2)) & 511;
    /* The mask wraps the index into 0 to 511: frame 200 at x 0 gives 800, so entry 288. */
    uint16_t second = (uint16_t)((frame << 2) + x) & 511;
    uint16_t third = (uint16_t)((x << 2) + frame) & 511;
    column_sums[x] = (uint16_t)(50 * table[first] + 30 * table[second] + 20 * table[third]);
  }
  uint16_t screen_offset = 0;
  for (uint16_t y = 0; y < 200; ++y) {
    uint16_t first = (uint16_t)((frame >> 3) + y) & 511;
    uint16_t second = (uint16_t)((frame << 3) + y) & 511;
    uint16_t third = (uint16_t)((y << 3) + frame) & 511;
    uint16_t row_sum = (uint16_t)(20 * table[first] + 40 * table[second] + 40 * table[third]);
    for (uint16_t x = 0; x < 320; ++x) {
      surface[screen_offset] = (uint8_t)((uint16_t)(column_sums[x] + row_sum) >> 10);
      ++screen_offset;
    }
  }
}

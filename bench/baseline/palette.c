#include "baseline.h"

uint16_t baseline_palette_frame(const uint16_t table[513], uint16_t frame, uint16_t accumulator, uint8_t port_byte,
                                uint8_t* surface) {
  const uint16_t f = frame;
  accumulator = (uint16_t)((accumulator & 0xFF00u) | port_byte);
  uint16_t screen_offset = 0;
  for (uint16_t r = 0;; ++r) {
    uint16_t row_sum = (uint16_t)(table[(uint16_t)(4 * (2 * f + r)) & 511] +
                                  table[(uint16_t)(8 * (f / 2 + r)) & 511] +
                                  table[((uint16_t)(4 * f + r) / 2) & 511]);
    for (uint16_t c = 320; c != 0; --c) {
      uint16_t sum = (uint16_t)(accumulator + table[(uint16_t)(4 * (f / 4 + c)) & 511] +
                                table[(uint16_t)(2 * (2 * f + c)) & 511] +
                                table[((uint16_t)(f / 2 + c) / 2) & 511] + row_sum);
      accumulator = (uint16_t)(sum / 32);
      surface[screen_offset] = (uint8_t)accumulator;
      ++screen_offset;
      if (screen_offset == 64000) return accumulator;
    }
  }
}

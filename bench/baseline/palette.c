#include "baseline.h"

uint16_t baseline_palette_frame(const uint16_t table[513], uint16_t frame, uint16_t accumulator, uint8_t port_byte,
                                uint8_t* surface) {
  /* The parts of the indices that depend on the frame alone; each index
   * keeps its low nine bits, which a wider sum has too. */
  const unsigned f = frame;
  const unsigned p1 = 4 * (f / 4), p2 = 4 * f, half_f = f / 2;
  unsigned acc = (accumulator & 0xFF00u) | port_byte;
  for (unsigned r = 0; r < 200; ++r) {
    const unsigned row_sum =
        table[(4 * (2 * f + r)) & 511] + table[(8 * (half_f + r)) & 511] + table[((4 * f + r) / 2) & 511];
    for (unsigned c = 320; c != 0; --c) {
      const unsigned sum =
          acc + table[(p1 + 4 * c) & 511] + table[(p2 + 2 * c) & 511] + table[((half_f + c) / 2) & 511] + row_sum;
      acc = (sum & 0xFFFF) / 32;
      *surface++ = (uint8_t)acc;
    }
  }
  return (uint16_t)acc;
}

/* Plain-C versions of the four frame computations, as a careful C programmer
 * writes them from each program's description: the same work per pixel
 * (every pixel of the square through a row-offset table, the row sums formed
 * afresh), bit operations for the six-byte store and no library call per
 * pixel, compiled at -O2. The benchmarks measure the programs against them,
 * and a test checks that they draw the same pixels. */
#ifndef PLASMA_BENCH_BASELINE_H
#define PLASMA_BENCH_BASELINE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The 101 x 101 square of the real-table plasma, in x87 extended
 * arithmetic; the table holds the values of the six-byte reals (every one
 * exact in long double). */
void baseline_array_frame(const long double table[361], int16_t frame, uint8_t* surface);

/* The 101 x 101 square of the fixed-point plasma. */
void baseline_fixed_frame(const int16_t table[361], int16_t frame, uint8_t* surface);

/* The full screen from column and row sums. */
void baseline_tricks_frame(const int16_t table[513], uint16_t frame, uint8_t* surface);

/* The full screen with the running value; returns its last value. */
uint16_t baseline_palette_frame(const uint16_t table[513], uint16_t frame, uint16_t accumulator, uint8_t port_byte,
                                uint8_t* surface);

#ifdef PLASMA_BENCH_CLANG
/* The same four compiled by clang at -O2, so that every program is measured
 * against the faster of the two compilers' code. */
void clang_baseline_array_frame(const long double table[361], int16_t frame, uint8_t* surface);
void clang_baseline_fixed_frame(const int16_t table[361], int16_t frame, uint8_t* surface);
void clang_baseline_tricks_frame(const int16_t table[513], uint16_t frame, uint8_t* surface);
uint16_t clang_baseline_palette_frame(const uint16_t table[513], uint16_t frame, uint16_t accumulator,
                                      uint8_t port_byte, uint8_t* surface);
#endif

#ifdef __cplusplus
}
#endif

#endif

// The vector forms of plasma-tricks' frame beside the AVX2 one, each in a
// file of its own.
#pragma once

#include <cstdint>

#include "plasma-tricks/plasma_tricks.h"

namespace plasma_tricks::forms {

#if defined(__x86_64__) && defined(__GNUC__)
#define PLASMA_TRICKS_X86 1
// The column parts worked out one by one, sixteen pixels a step.
void DrawFrameSse2(const SineTableType& table, std::uint16_t frame, pc::Surface& surface);
// 32 column or row parts at once, 64 pixels a step.
void DrawFrameAvx512(const SineTableType& table, std::uint16_t frame, pc::Surface& surface);
#endif

#if defined(__wasm_simd128__)
#define PLASMA_TRICKS_SIMD128 1
// Eight column parts at once, sixteen pixels a step.
void DrawFrameSimd128(const SineTableType& table, std::uint16_t frame, pc::Surface& surface);
#endif

}  // namespace plasma_tricks::forms

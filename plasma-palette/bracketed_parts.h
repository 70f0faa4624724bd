// What the files of the bracketed renderer share: the frame's sums
// (bracketed_sums.cpp) and rows drawn as lanes (bracketed_lanes.cpp), which
// bracketed.cpp puts together. Not for use outside them.
#pragma once

#include <cstdint>

#include "plasma-palette/bracketed.h"
#include "platform/pc/surface.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define PLASMA_BRACKETED_AVX2 1
#define PLASMA_AVX512 gnu::target("avx512f,avx512bw")
#endif

namespace plasma_palette::bracketed::detail {

inline constexpr int kWidth = pc::kScreenWidth;
inline constexpr std::uint16_t kHighest = 0xFFFF >> 5;  // the largest value a pixel can have: 2047

// The column sums and the row sums one by one.
void PlainSums(const SineTableType& table, std::uint16_t frame, FrameTerms& terms);

#ifdef PLASMA_BRACKETED_AVX2
// The same with AVX-512, `wrapped` too; returns the largest column sum plus
// the largest row sum.
[[PLASMA_AVX512]] int VectorSums(const SineTableType& table, std::uint16_t frame, FrameTerms& terms);

// Rows as lanes, in groups of 32 rows, up to kLaneGroups groups side by side.
inline constexpr int kLaneRows = 32;
inline constexpr int kLaneGroups = 6;

// `groups` groups of kLaneRows rows from row `first` on, each lane from the
// bounds over the row before, or the first from *before if that is known;
// each row's last value in row_end[] and the rows whose start the bounds
// left open in open[], a bit a row.
[[PLASMA_AVX512]] void DrawRowGroups512(int groups, const FrameTerms& t, int first, const std::uint16_t* before,
                                        pc::Surface& surface, std::uint16_t* row_end, std::uint32_t* open);
#endif

}  // namespace plasma_palette::bracketed::detail

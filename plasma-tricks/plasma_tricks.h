// The full-screen plasma: a sine table with a period of 512 entries, so that
// every index wraps with a mask, one precomputed sum per column and one per
// row, and one addition and one shift for each of the 64000 pixels.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/pc/surface.h"

namespace plasma_tricks {

// One period of the sine in 512 steps, scaled by 1024, plus entry 512 (0),
// which the frames never read.
using SineTableType = std::array<std::int16_t, 513>;

// The column part of every column, modulo 65536.
using ColumnSumsType = std::array<std::uint16_t, pc::kScreenWidth>;

// Entry i: 1024 times the sine of 2 pi i / 512 (through Rad), truncated
// toward zero.
SineTableType BuildSineTable();

// The column parts of a frame: three weighted table entries for each x.
ColumnSumsType ColumnSums(const SineTableType& table, std::uint16_t frame);

// The row part of row y of a frame: three weighted table entries.
std::uint16_t RowSum(const SineTableType& table, std::uint16_t frame, std::uint16_t y);

// One whole frame into the surface, row by row from the top, each row from
// left to right: pixel (x, y) is the top six bits of the 16-bit sum of
// column part x and row part y.
// Where the processor has AVX2, sixteen column or row parts are formed at
// once and 32 pixels are written a step.
void DrawFrame(const SineTableType& table, std::uint16_t frame, pc::Surface& surface);

// The same frame one column, row and pixel at a time, as DrawFrame runs
// without AVX2.
void DrawFramePlain(const SineTableType& table, std::uint16_t frame, pc::Surface& surface);

inline constexpr std::array<std::string_view, 6> kIntroLines = {
    "This program will only do one thing :(.",
    "It will our plasma in realtime until you press a key.",
    "Change the numbers have a play thats what its here for.",
    "This program will be faster though because it uses arrays",
    "This one uses fixed point and it will be even faster",
    "This uses all the tricks (well most anyway) that I know and is fastest yet",
};

// The first three closing lines; the fourth gives ContactAddress.
inline constexpr std::array<std::string_view, 3> kClosingLines = {
    "I'm gonna say this again because it's evident in this program a lot",
    "This code is sloooow do not write to me saying that, I know.",
    "Write to me if you code any plasma's though and I'll send you some",
};

}  // namespace plasma_tricks

// The fixed-point plasma: a table of sines of whole degrees scaled by 1024,
// and 16-bit integer arithmetic for every pixel of a 101 x 101 square.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/pc/surface.h"

namespace plasma_fixed {

using SineTableType = std::array<std::int16_t, 361>;

inline constexpr int kSquare = 101;  // columns and rows 0..100

// Entry i: 1024 times the sine of Rad(i), truncated toward zero.
SineTableType BuildSineTable();

// One frame into the surface: the 101 x 101 square, column by column, each
// column from top to bottom. The rest of the surface is left as it is.
// Every pixel's RowSum is formed afresh, its indices with one division by 6
// and three by 360. Where the processor has AVX2, the indices of sixteen rows
// of a column are formed at once.
void DrawFrame(const SineTableType& table, std::int16_t frame, pc::Surface& surface);

// The same frame one pixel at a time, as DrawFrame runs without AVX2.
void DrawFramePlain(const SineTableType& table, std::int16_t frame, pc::Surface& surface);

// The sixteen-at-once DegreeIndex of DrawFrame's AVX2 form, for in[0..15];
// false (and nothing written) where the processor has no AVX2.
bool DegreeIndices16(const std::int16_t* in, std::int16_t* out);

// The colour of one pixel, as DrawFrame computes it.
std::uint8_t PixelColour(const SineTableType& table, std::int16_t frame, std::int16_t x, std::int16_t y);

inline constexpr std::array<std::string_view, 5> kIntroLines = {
    "This program will only do one thing :(.",
    "It will our plasma in realtime uintil you press a key.",
    "Change the numbers have a play thats what its here for.",
    "This program will be faster though because it uses arrays",
    "This one uses fixed point and it will be even faster",
};

inline constexpr std::array<std::string_view, 3> kClosingLines = {
    "I'm gonna say this again because it's evident in this program a lot",
    "This code is sloooow do not write to me saying that, I know.",
    "Write to me if you code any plasma's though and I'll send you some",
};

}  // namespace plasma_fixed

// The full-screen plasma: a sine table with a period of 512 entries, so that
// every index wraps with a mask, one precomputed sum per column and one per
// row, and one addition and one shift for each of the 64000 pixels.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/pc/surface.h"
#include "video/vector_form.h"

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
// column part x and row part y. In the form FrameForm names.
void DrawFrame(const SineTableType& table, std::uint16_t frame, pc::Surface& surface);

// The forms of DrawFrame besides the plain one. SSE2 forms the column and
// row parts one by one and writes 16 pixels a step; AVX2 forms sixteen parts
// at once and writes 32 pixels a step, AVX-512 32 and 64.
// The web build has the one form of WebAssembly's SIMD: eight column parts
// at once, sixteen pixels a step.
#if defined(__wasm_simd128__)
inline constexpr std::initializer_list<video::VectorForm> kForms = {video::VectorForm::kSimd128};
#else
inline constexpr std::initializer_list<video::VectorForm> kForms = {video::VectorForm::kSse2, video::VectorForm::kAvx2,
                                                                    video::VectorForm::kAvx512};
#endif

// The form DrawFrame uses: the widest of kForms up to video::ChosenForm().
video::VectorForm FrameForm();

// The frame in the widest of kForms up to `form`, which the processor must
// support (video::FormSupported).
void DrawFrameWith(video::VectorForm form, const SineTableType& table, std::uint16_t frame, pc::Surface& surface);

// For --verbose: which form DrawFrame uses; a note on a PLASMA_VECTOR_FORM
// that could not be followed.
void DescribeFrameForm(std::string* line, std::string* note);

// The same frame one column, row and pixel at a time: the plain form.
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

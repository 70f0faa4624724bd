// The fixed-point plasma: a table of sines of whole degrees scaled by 1024,
// and 16-bit integer arithmetic for every pixel of a 101 x 101 square.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pc/surface.h"
#include "video/vector_form.h"

namespace plasma_fixed {

using SineTableType = std::array<std::int16_t, 361>;

inline constexpr int kSquare = 101;  // columns and rows 0..100

// Entry i: 1024 times the sine of Rad(i), truncated toward zero.
SineTableType BuildSineTable();

// One frame into the surface: the 101 x 101 square, column by column, each
// column from top to bottom. The rest of the surface is left as it is.
// Every pixel's RowSum is formed afresh, its indices with one division by 6
// and three by 360, in the form FrameForm names.
void DrawFrame(const SineTableType& table, std::int16_t frame, pc::Surface& surface);

// The forms of DrawFrame besides the plain one. SSE2 and AVX2 form the row
// indices of eight or sixteen pixels of a column at once and look up, multiply
// and sum pixel by pixel; AVX-512 forms indices, look-ups (the table held in
// registers), products and sums 32 pixels at once. Every form stores each
// pixel through PutPixel.
// The web build has WebAssembly's SIMD: indices, products and sums of eight
// pixels of a column at once, the look-ups one by one.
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
void DrawFrameWith(video::VectorForm form, const SineTableType& table, std::int16_t frame, pc::Surface& surface);

// The same frame one pixel at a time: the plain form.
void DrawFramePlain(const SineTableType& table, std::int16_t frame, pc::Surface& surface);

// For --verbose: which form DrawFrame uses; a note on a PLASMA_VECTOR_FORM
// that could not be followed.
void DescribeFrameForm(std::string* line, std::string* note);

// The DegreeIndex of a vector form's frame for in[0..31]; false (and nothing
// written) for the plain form or one that the processor cannot run.
bool DegreeIndicesWith(video::VectorForm form, const std::int16_t* in, std::int16_t* out);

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

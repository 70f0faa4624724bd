// The real-table plasma: a table of 361 Real40 sines of whole degrees, and
// real arithmetic in the x87 extended format for every pixel of a 101 x 101
// square.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pc/surface.h"
#include "video/real40.h"
#include "video/vector_form.h"

namespace plasma_array {

using SineTableType = std::array<Real40, 361>;

inline constexpr int kSquare = 101;  // columns and rows 0..100

// Entry i: the sine of Rad(i), taken in the working format and stored as a
// Real40. Rad is called once per entry, in index order.
SineTableType BuildSineTable();

// One frame into the surface: the 101 x 101 square, column by column, each
// column from top to bottom. The column's share of the colour is formed once
// per column, the row's share afresh for every pixel, each stored as a
// Real40. The rest of the surface is left as it is.
void DrawFrame(const SineTableType& table, std::int16_t frame, pc::Surface& surface);

// The forms of DrawFrame besides the plain one: AVX2 forms the row indices of
// sixteen pixels of a column at once; AVX-512 also every pixel's look-ups,
// RowSum and colour, eight pixels at once.
// The web build has WebAssembly's SIMD: the row indices eight at once and
// every pixel's look-ups, RowSum and colour two at once.
#if defined(__wasm_simd128__)
inline constexpr std::initializer_list<video::VectorForm> kForms = {video::VectorForm::kSimd128};
#else
inline constexpr std::initializer_list<video::VectorForm> kForms = {video::VectorForm::kAvx2,
                                                                    video::VectorForm::kAvx512};
#endif

// The form DrawFrame uses: the widest of kForms up to video::ChosenForm().
video::VectorForm FrameForm();

// The frame in the widest of kForms up to `form`, which the processor must
// support (video::FormSupported).
void DrawFrameWith(video::VectorForm form, const SineTableType& table, std::int16_t frame, pc::Surface& surface);

// For --verbose: which form DrawFrame uses; a note on a PLASMA_VECTOR_FORM
// that could not be followed.
void DescribeFrameForm(std::string* line, std::string* note);

// The same frame with the row indices formed one pixel at a time, as
// DrawFrame runs where the processor has no AVX2 (with it, DrawFrame forms
// the indices of sixteen rows of a column at once).
void DrawFramePlain(const SineTableType& table, std::int16_t frame, pc::Surface& surface);

// The two shares of one pixel's colour, as DrawFrame computes and stores them.
Real40 ColumnSum(const SineTableType& table, std::int16_t frame, std::int16_t x);
Real40 RowSum(const SineTableType& table, std::int16_t frame, std::int16_t y);

// The colour rule: the total truncated toward zero to a 32-bit integer, and
// the low 8 bits of that (-1 gives 255). A total outside the 32-bit range
// gives the integer 80000000h, as the x87 integer store does with its
// invalid-operation exception masked, so colour 0; with a table of sines the
// totals stay within +-200 and that case only arises for other tables.
std::uint8_t Colour(Real40::Working total);

// The colour of one pixel, as DrawFrame computes it.
std::uint8_t PixelColour(const SineTableType& table, std::int16_t frame, std::int16_t x, std::int16_t y);

inline constexpr std::array<std::string_view, 4> kIntroLines = {
    "This program will only do one thing :(.",
    "It will our plasma in realtime uintil you press a key.",
    "Change the numbers have a play thats what its here for.",
    "This program will be faster though because it uses arrays",
};

// The fourth closing line names ContactAddress (contact_address.h).
inline constexpr std::array<std::string_view, 3> kClosingLines = {
    "I'm gonna say this again because it's evident in this program a lot",
    "This code is sloooow do not write to me saying that, I know.",
    "Write to me if you code any plasma's though and I'll send you some",
};

}  // namespace plasma_array

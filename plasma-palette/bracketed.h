// An exact parallel renderer of the palette plasma's frame, beside the
// program's own loop (which it does not replace: the program keeps its one
// chain through the frame). The benchmarks and the tests use it.
//
// Each pixel's value is floor((previous + terms) / 32), which never falls
// when the previous value rises. After any pixel the value lies in 0..2047
// (a 16-bit sum shifted right by 5), so two chains started kBracket pixels
// back from 0 and from 2047 bound the true value from below and from above;
// where they meet, it is the true value. Those chains do not depend on one
// another, so they run on vectors across pixels. The few pixels where they
// do not meet are settled in order from the true value of the pixel before.
#pragma once

#include <array>
#include <cstdint>

#include "plasma-palette/plasma_palette.h"
#include "platform/pc/surface.h"
#include "video/vector_form.h"

namespace plasma_palette::bracketed {

// Steps each bounding chain runs before the pixel it decides.
inline constexpr int kBracket = 5;
// The pixels of a block; the first block of a frame is drawn one pixel at a
// time, from the accumulator.
inline constexpr int kBlock = 32;

// A frame's terms: the three look-ups of each column, summed, and the row
// sums. The sum of a pixel's terms is columns[x] + rows[r].
struct FrameTerms {
  std::array<std::uint16_t, pc::kScreenWidth> columns{};
  std::array<std::uint16_t, pc::kScreenHeight> rows{};
  // The column sums after the last kBracket - 1 of them (the columns that the
  // chains of a row's first pixels start in, in the row before), and 16 more
  // entries that are never used: wrapped[kBracket - 1 + x] = columns[x].
  std::array<std::uint16_t, kBracket - 1 + pc::kScreenWidth + 16> wrapped{};
  // False when some pixel's sum with a value up to 2047 would pass 16 bits
  // (only with other tables than the sine table): then the bounds do not
  // hold, and the frame is drawn by the program's own loop.
  bool bounded = false;
};
FrameTerms TermsOf(const SineTableType& table, std::uint16_t frame);
// The same in the form `form` (AVX-512 forms the sums 32 at once).
FrameTerms TermsWith(video::VectorForm form, const SineTableType& table, std::uint16_t frame);

// What a span of pixels leaves behind: the offset of its first pixel that
// was decided without the value before the span (the pixels before it are
// left to SettleHead), and its last pixel's value when that is known.
struct Span {
  int head_end = 0;
  bool last_known = false;
  std::uint16_t last = 0;
};

// The forms of the bounds besides the plain one (both chains lane by lane):
// AVX2 runs the two chains sixteen lanes to a vector; AVX-512 runs one chain,
// from 0, 32 lanes to a vector and tells from the remainders of its last
// steps where the chain from 2047 would have parted from it. Where a span
// holds whole groups of 32 rows, AVX-512 bounds only each row's start (the
// last value of the row before) that way and then runs each row's own chain,
// one step a pixel, a row to a lane: the rows whose start stays open are
// drawn again in order from the true value.
inline constexpr std::initializer_list<video::VectorForm> kForms = {video::VectorForm::kAvx2,
                                                                    video::VectorForm::kAvx512};

// The form DrawSpan and DrawFrame use: the widest of kForms up to
// video::ChosenForm().
video::VectorForm FrameForm();

// Draws the pixels [begin, end) of the frame, begin and end multiples of
// kBlock, begin at least kBlock. `before` is the value of pixel begin - 1 if
// known (then the span has no head), nullptr otherwise.
Span DrawSpan(const FrameTerms& terms, int begin, int end, const std::uint16_t* before, pc::Surface& surface);
// The same in the widest of kForms up to `form` (which the processor must run).
Span DrawSpanWith(video::VectorForm form, const FrameTerms& terms, int begin, int end, const std::uint16_t* before,
                  pc::Surface& surface);

// Draws the head of a span from the value of the pixel before it; returns
// the span's last value.
std::uint16_t SettleHead(const FrameTerms& terms, int begin, const Span& span, std::uint16_t before,
                         pc::Surface& surface);

// The first block of a frame, one pixel at a time from the accumulator (its
// low byte replaced by the port byte, as DrawFrame does); returns the block's
// last value.
std::uint16_t DrawFirstBlock(const FrameTerms& terms, std::uint16_t accumulator, std::uint8_t port_byte,
                             pc::Surface& surface);

// The whole frame on one core: the same pixels and the same return value as
// plasma_palette::DrawFrame.
std::uint16_t DrawFrame(const SineTableType& table, std::uint16_t frame, std::uint16_t accumulator,
                        std::uint8_t port_byte, pc::Surface& surface);

// The same in the widest of kForms up to `form` (which the processor must run).
std::uint16_t DrawFrameWith(video::VectorForm form, const SineTableType& table, std::uint16_t frame,
                            std::uint16_t accumulator, std::uint8_t port_byte, pc::Surface& surface);

// The same with the bounding chains worked out one lane at a time in plain
// C++: the plain form.
std::uint16_t DrawFramePlain(const SineTableType& table, std::uint16_t frame, std::uint16_t accumulator,
                             std::uint8_t port_byte, pc::Surface& surface);

// The pixels a frame could not decide by the bounds (counted by the last
// DrawSpan calls of this thread since the last reset): for the benchmark.
int UnsettledPixels(bool reset);

}  // namespace plasma_palette::bracketed

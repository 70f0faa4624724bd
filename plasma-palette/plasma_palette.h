// The palette plasma: a palette of its own, mirrored in the upper 128 entries,
// and a full-screen plasma in which a 16-bit accumulator runs from pixel to
// pixel, each pixel taking 1/32 of the one before it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/pc/hardware.h"
#include "platform/pc/surface.h"

namespace plasma_palette {

// 512 entries per period, so every index is reduced with a mask of 511;
// entry 512 closes the period and is never read by the frames.
using SineTableType = std::array<std::uint16_t, 513>;

inline constexpr std::uint16_t kIndexMask = 511;

// The accumulator's value before the first frame (the segment of the frame
// buffer, A000h, left in the register).
inline constexpr std::uint16_t kAccumulatorStart = 40960;

// Entry i: 1024 * (sin(2 * pi * i / 512) + 1), rounded to nearest, ties to even.
SineTableType BuildSineTable();

// ---- Palette -------------------------------------------------------------

// A palette entry as the VGA colour registers hold it: 6 bits a component.
using Colour = pc::Rgb6;

inline constexpr int kBands = 8;
inline constexpr int kBandLength = 16;
inline constexpr std::uint8_t kMirrorOffset = 128;

// Entry 16 * band + i (band 0..7, i 0..15). Eight ramps of 16 entries make a
// closed cycle: dark blue, red, green, cyan, white, magenta, red, black and
// back to dark blue.
constexpr Colour BandColour(int band, int i) {
  const auto v = [](int x) { return static_cast<std::uint8_t>(x); };
  switch (band) {
    case 0: return {v(4 * i), 0, v(32 - 2 * i)};
    case 1: return {v(60 - 4 * i), v(4 * i), 0};
    case 2: return {0, 60, v(4 * i)};
    case 3: return {v(4 * i), 60, 60};
    case 4: return {60, v(60 - 4 * i), 60};
    case 5: return {60, 0, v(60 - 4 * i)};
    case 6: return {v(60 - 4 * i), 0, 0};
    default: return {0, 0, v(2 * i)};
  }
}

// The colour of palette entry n (0..255): the upper half repeats the lower.
constexpr Colour PaletteColour(std::uint8_t n) {
  const int low = n & 0x7F;
  return BandColour(low / kBandLength, low % kBandLength);
}

// Writes the colour to entry index and to entry index + 128 (in 8 bits),
// selecting the entry afresh for each: eight port writes.
// `port_out(port, byte)` is the port writer, PortOut in the program.
template <typename PortOutFn>
void SetColor(PortOutFn&& port_out, std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  port_out(pc::kPortDacWriteIndex, index);
  port_out(pc::kPortDacData, red);
  port_out(pc::kPortDacData, green);
  port_out(pc::kPortDacData, blue);
  port_out(pc::kPortDacWriteIndex, static_cast<std::uint8_t>(index + kMirrorOffset));
  port_out(pc::kPortDacData, red);
  port_out(pc::kPortDacData, green);
  port_out(pc::kPortDacData, blue);
}

// Loads all 256 entries: for i = 0..15, entry i of each band 0..7 in turn.
template <typename PortOutFn>
void SetUpPalette(PortOutFn&& port_out) {
  for (int i = 0; i < kBandLength; ++i) {
    for (int band = 0; band < kBands; ++band) {
      const Colour c = BandColour(band, i);
      SetColor(port_out, static_cast<std::uint8_t>(kBandLength * band + i), c.r, c.g, c.b);
    }
  }
}

// ---- Frames --------------------------------------------------------------

// One frame into the surface, offsets 0..63999 in order. `frame` is the frame
// counter for this frame (2 in the first), `accumulator` the accumulator as
// the previous frame left it (kAccumulatorStart before the first), whose low
// byte is first replaced by `port_byte`. Returns the accumulator after the
// frame's last pixel.
std::uint16_t DrawFrame(const SineTableType& table, std::uint16_t frame, std::uint16_t accumulator,
                        std::uint8_t port_byte, pc::Surface& surface);

// The same frame from the same steps written in plain C++. DrawFrame spells
// its pixel steps out for x86-64 and is this function on other processors.
std::uint16_t DrawFramePlain(const SineTableType& table, std::uint16_t frame, std::uint16_t accumulator,
                             std::uint8_t port_byte, pc::Surface& surface);

// For --verbose: the one form of DrawFrame (its chain runs pixel by pixel, in
// no vector unit); `note` is left empty.
void DescribeFrameForm(std::string* line, std::string* note);

// What carries over from one frame to the next.
struct LoopState {
  std::uint16_t frame = 0;
  std::uint16_t accumulator = kAccumulatorStart;
};

// One pass of the frame loop with the byte read from the keyboard port:
// advances the frame counter by 2, takes the byte into the accumulator's low
// byte and, unless it is Esc's make code, draws the frame. Returns false when
// the loop ends (nothing drawn).
bool Step(const SineTableType& table, LoopState& state, std::uint8_t port_byte, pc::Surface& surface);

}  // namespace plasma_palette

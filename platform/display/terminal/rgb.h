// A colour of 8 bits a component, and the emulated palette's 6-bit colours
// in that form: what the terminal's pictures are made of.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc/surface.h"

namespace pc::terminal {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

// The palette as 8-bit colours.
std::vector<Rgb> PaletteColours(const Palette& palette);

}  // namespace pc::terminal

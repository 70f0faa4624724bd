// The nearest colours a terminal of 256 or of 16 colours has.
#pragma once

#include <cstdint>

#include "platform/display/terminal/rgb.h"

namespace pc::terminal {

// The colour of the 256-colour palette (cube and grey ramp, 16..255) nearest
// to c, and of the 16 basic colours (VGA shades, ANSI order; to the nearest
// step of 8 in each component).
std::uint8_t Nearest256(Rgb c);
std::uint8_t Nearest16(Rgb c);
// The same among the dark eight of the 16 (those a background can have).
std::uint8_t NearestDark16(Rgb c);
Rgb Basic16(int index);

}  // namespace pc::terminal

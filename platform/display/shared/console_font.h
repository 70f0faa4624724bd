// The 8 x 16 font of the text screen, in the PC's character order.
#pragma once

#include <array>
#include <cstdint>

namespace pc::display {

// Sixteen scan lines from the top; in each byte, bit 7 is the leftmost dot.
using Glyph = std::array<std::uint8_t, 16>;

extern const std::array<Glyph, 256> kConsoleFont;

}  // namespace pc::display

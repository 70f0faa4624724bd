// The colours of the power-on palette of mode 13h, in eight bits a component
// (0xRRGGBB): the table of vga_palette.h, written out entry by entry apart
// from the platform's own, as one array for the tests that compare pixels.
#pragma once

#include <array>
#include <cstdint>

namespace testing_support {

std::array<std::uint32_t, 256> DefaultColours();

}  // namespace testing_support

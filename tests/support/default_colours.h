// The colours of the power-on palette of mode 13h, in eight bits a component
// (0xRRGGBB), made from the levels the VGA documents: the sixteen colours of
// the text modes, sixteen greys, then nine rings of 24 hues (three
// intensities, each plain, pale and paler), then eight times black. Written
// out here, apart from the platform's own table, for tests to compare with.
#pragma once

#include <array>
#include <cstdint>

namespace testing_support {

std::array<std::uint32_t, 256> DefaultColours();

}  // namespace testing_support

// The palette that the VGA BIOS loads when it sets mode 13h.
#pragma once

#include "platform/pc/surface.h"

namespace pc {

// 16 EGA colours, 16 greys, nine groups of 24 hues (three intensities times
// three saturations) and eight blacks.
const Palette& DefaultPalette();

}  // namespace pc

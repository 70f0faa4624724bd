// Screenshots: the frame buffer as an 8-bit indexed-colour PNG.
#pragma once

#include <string>

#include "platform/surface.h"

namespace pc {

// Writes the 320 x 200 picture with its bytes as the pixel values, the palette
// as PLTE (6-bit components scaled to 8) and a pHYs chunk for the 4:3 screen
// (each pixel 1.2 times as tall as wide). On failure returns false and sets
// *error to a reason.
bool WritePng(const std::string& path, const Surface& pixels, const Palette& palette, std::string* error);

}  // namespace pc

// Screenshots without libpng: the frame buffer as the same 8-bit indexed PNG
// that the native host writes (IHDR, PLTE, pHYs for the 4:3 screen, IDAT,
// IEND), with the image data in stored deflate blocks. The web build has no
// compression library; a screenshot is then about 65 kB.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/surface.h"

namespace pc::web {

std::vector<std::uint8_t> EncodeIndexedPng(const Surface& pixels, const Palette& palette);

}  // namespace pc::web

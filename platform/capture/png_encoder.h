// Screenshots without libpng: the same 8-bit indexed PNG that the native host
// writes (IHDR, PLTE, pHYs for the pixel shape, IDAT, IEND), with the image
// data in stored deflate blocks. The web build has no compression library; a
// screenshot of the 320 x 200 frame is then about 65 kB.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/capture/png_writer.h"
#include "platform/pc/surface.h"

namespace pc::web {

// The picture as a PNG file's bytes; nothing when it holds no picture (no
// pixels, or no palette or one of more than 256 colours).
std::vector<std::uint8_t> EncodeIndexedPng(const IndexedPicture& picture);
// The 320 x 200 frame: its bytes as indices, the palette's 6-bit components
// scaled to 8, pHYs 6:5 for the 4:3 screen.
std::vector<std::uint8_t> EncodeIndexedPng(const Surface& pixels, const Palette& palette);

}  // namespace pc::web

// Screenshots: indexed-colour PNG files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/surface.h"

namespace pc {

// A picture of palette indices, 8 bits a pixel.
struct IndexedPicture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;                  // row after row
  std::vector<std::array<std::uint8_t, 3>> colours;  // the palette, 8-bit components
  // The pixel shape (pHYs): phys_x pixels a unit across, phys_y down.
  std::uint32_t phys_x = 1, phys_y = 1;
  // A tEXt chunk "Comment" (Latin-1 text) when not empty: what makes the
  // picture other than the program's own, such as its changed numbers.
  std::string comment = {};
};

// Writes the picture as an 8-bit indexed PNG. The file takes the place of
// what the name held only when complete. On failure returns false and sets
// *error to a reason.
bool WritePng(const std::string& path, const IndexedPicture& picture, std::string* error);

// The 320 x 200 picture with its bytes as the pixel values, the palette as
// PLTE (6-bit components scaled to 8) and a pHYs chunk for the 4:3 screen
// (each pixel 1.2 times as tall as wide).
bool WritePng(const std::string& path, const Surface& pixels, const Palette& palette, std::string* error);

}  // namespace pc

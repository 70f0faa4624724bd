#include "tests/support/default_colours.h"

namespace testing_support {

std::array<std::uint32_t, 256> DefaultColours() {
  std::array<std::uint32_t, 256> rgb{};
  const std::uint32_t text[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                  0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  const auto eight = [](int six) { return static_cast<std::uint32_t>((six * 255 + 31) / 63); };
  const auto colour = [&](int r, int g, int b) { return eight(r) << 16 | eight(g) << 8 | eight(b); };
  for (int i = 0; i < 16; ++i) rgb[static_cast<std::size_t>(i)] = text[i];
  const int greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) rgb[static_cast<std::size_t>(16 + i)] = colour(greys[i], greys[i], greys[i]);
  // Each ring's five levels, from none of a component to all of it.
  const int rings[9][5] = {{0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
                           {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
                           {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  // Around the ring from blue: red rises, blue falls, green rises, red
  // falls, blue rises, green falls; 0 to 4 are the ring's levels.
  const int steps[24][3] = {{0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
                            {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
                            {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
  for (int ring = 0; ring < 9; ++ring) {
    for (int hue = 0; hue < 24; ++hue) {
      const int* level = rings[ring];
      rgb[static_cast<std::size_t>(32 + ring * 24 + hue)] =
          colour(level[steps[hue][0]], level[steps[hue][1]], level[steps[hue][2]]);
    }
  }
  return rgb;  // 248 to 255 stay black
}

}  // namespace testing_support

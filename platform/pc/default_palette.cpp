#include "platform/pc/default_palette.h"

#include <cstdint>

namespace pc {
namespace {

// Levels of the five steps of a hue group, from the weakest component to the
// strongest, for each intensity (high, medium, low) and saturation (high,
// medium, low).
constexpr std::uint8_t kGroupLevels[9][5] = {
    {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63}, {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28},
    {20, 22, 24, 26, 28}, {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
};

// The hue circle of a group, as steps into its levels: blue, magenta, red,
// yellow, green, cyan and back towards blue, four steps between each.
constexpr std::uint8_t kHueSteps[24][3] = {
    {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
    {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
    {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
};

// The EGA colours: each component is 0, 21, 42 or 63; brown is the one
// exception to the pattern, with its green halved.
constexpr Rgb6 kEga[16] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
    {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63}, {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

constexpr std::uint8_t kGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};

Palette Build() {
  Palette p{};
  for (int i = 0; i < 16; ++i) p[i] = kEga[i];
  for (int i = 0; i < 16; ++i) p[16 + i] = {kGreys[i], kGreys[i], kGreys[i]};
  for (int g = 0; g < 9; ++g) {
    for (int h = 0; h < 24; ++h) {
      const auto* lv = kGroupLevels[g];
      p[32 + g * 24 + h] = {lv[kHueSteps[h][0]], lv[kHueSteps[h][1]], lv[kHueSteps[h][2]]};
    }
  }
  // 248..255 stay black.
  return p;
}

}  // namespace

const Palette& DefaultPalette() {
  static const Palette palette = Build();
  return palette;
}

}  // namespace pc

// The colours terminals show, written out here as the oracle of the tests of
// the colours the terminal code picks: the 16 basic colours and xterm's
// 256-colour palette, and the distance between two colours.
#pragma once

#include <cstdint>

#include "platform/display/terminal/rgb.h"

namespace pc::terminal::expected_colours {

// The 16 basic colours in the order of their SGR numbers.
inline constexpr Rgb kBasic16[16] = {{0, 0, 0},     {170, 0, 0},    {0, 170, 0},    {170, 85, 0},
                                     {0, 0, 170},   {170, 0, 170},  {0, 170, 170},  {170, 170, 170},
                                     {85, 85, 85},  {255, 85, 85},  {85, 255, 85},  {255, 255, 85},
                                     {85, 85, 255}, {255, 85, 255}, {85, 255, 255}, {255, 255, 255}};

// The 256-colour palette of xterm and its kind, entries 16 to 255: a 6 x 6 x 6
// cube of the levels 0, 95, 135, 175, 215 and 255, then 24 greys from 8 to
// 238 in steps of 10.
inline Rgb Xterm256(int index) {
  static constexpr std::uint8_t kLevels[6] = {0, 95, 135, 175, 215, 255};
  if (index >= 232) {
    const auto v = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {v, v, v};
  }
  const int i = index - 16;
  return {kLevels[i / 36], kLevels[(i / 6) % 6], kLevels[i % 6]};
}

inline int SquaredDistance(Rgb a, Rgb b) {
  return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
}

}  // namespace pc::terminal::expected_colours

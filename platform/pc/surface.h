// The mode-13h picture: 200 rows of 320 bytes, each byte a palette index.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pc {

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
inline constexpr std::size_t kScreenBytes = 64000;

using Surface = std::array<std::uint8_t, kScreenBytes>;

// A rectangle of pixels: its top-left corner and its size.
struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// One palette entry as the VGA colour registers hold it: 6 bits a component.
struct Rgb6 {
  std::uint8_t r = 0, g = 0, b = 0;
  friend constexpr bool operator==(const Rgb6&, const Rgb6&) = default;
};

using Palette = std::array<Rgb6, 256>;

// The DAC keeps six bits per component; hosts show eight. 63 maps to 255 and
// the steps in between are rounded to nearest.
constexpr std::uint8_t Scale6To8(std::uint8_t c) { return static_cast<std::uint8_t>((unsigned{c} * 255u + 31u) / 63u); }

}  // namespace pc

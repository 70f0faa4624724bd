// Reads back an indexed-colour PNG, for checking screenshots.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct IndexedPng {
  int width = 0, height = 0, bit_depth = 0, color_type = -1;
  std::vector<std::uint8_t> pixels;                  // one byte a pixel
  std::vector<std::array<std::uint8_t, 3>> palette;  // PLTE, 8-bit components
  bool has_phys = false;
  std::uint32_t phys_x = 0, phys_y = 0;
  int phys_unit = -1;
};

std::optional<IndexedPng> ReadIndexedPng(const std::string& path);

}  // namespace testing_support

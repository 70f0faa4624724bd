/*
 * Fills the array from testing_palette::Argb, masking off the top byte so that only 0xRRGGBB
 * remains.
 */
#include "tests/support/default_colours.h"

#include "tests/support/vga_palette.h"

namespace testing_support {

std::array<std::uint32_t, 256> DefaultColours() {
  std::array<std::uint32_t, 256> rgb{};
  for (int n = 0; n < 256; ++n) rgb[static_cast<std::size_t>(n)] = testing_palette::Argb(n) & 0xFFFFFFu;
  return rgb;
}

}  // namespace testing_support

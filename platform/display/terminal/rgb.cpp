/*
 * Widens each palette entry's components with Scale6To8, keeping the order so that palette indices
 * also index the result.
 */
#include "platform/display/terminal/rgb.h"

namespace pc::terminal {

std::vector<Rgb> PaletteColours(const Palette& palette) {
  std::vector<Rgb> colors(palette.size());
  for (std::size_t i = 0; i < palette.size(); ++i) {
    colors[i] = {Scale6To8(palette[i].r), Scale6To8(palette[i].g), Scale6To8(palette[i].b)};
  }
  return colors;
}

}  // namespace pc::terminal

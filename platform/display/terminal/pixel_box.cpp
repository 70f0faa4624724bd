/*
 * Fits in whole pixels first, then rounds outward to the cells those pixels touch and centres that
 * cell box above the spare rows.
 */
#include "platform/display/terminal/pixel_box.h"

#include <algorithm>

namespace pc::terminal {

PixelBox FitPixels(int columns, int rows, int cell_width, int cell_height, Aspect aspect, int spare_rows, int max_width,
                   int max_height) {
  PixelBox box;
  const int usable_rows = rows - spare_rows;
  if (columns <= 0 || usable_rows <= 0 || cell_width <= 0 || cell_height <= 0) return box;
  const long w = aspect == Aspect::kCrt ? 4 : 8;
  const long h = aspect == Aspect::kCrt ? 3 : 5;
  long area_width = static_cast<long>(columns) * cell_width;
  long area_height = static_cast<long>(usable_rows) * cell_height;
  if (max_width > 0) area_width = std::min(area_width, static_cast<long>(max_width));
  if (max_height > 0) area_height = std::min(area_height, static_cast<long>(max_height));
  // The tighter side decides: 80x24 cells of 8x16 at 4:3 with one spare row give 640x368, so width
  // is min(640, 490) = 490 and height 368.
  long width = std::min(area_width, area_height * w / h);
  long height = std::min(area_height, (width * h + w / 2) / w);
  if (width <= 0 || height <= 0) return box;
  box.width = static_cast<int>(width);
  box.height = static_cast<int>(height);
  // Rounded up so that a partly covered cell counts: 490 pixels over 8 take 62 columns.
  box.columns = static_cast<int>((width + cell_width - 1) / cell_width);
  box.rows = static_cast<int>((height + cell_height - 1) / cell_height);
  box.left = (columns - box.columns) / 2;
  box.top = (usable_rows - box.rows) / 2;
  return box;
}

}  // namespace pc::terminal

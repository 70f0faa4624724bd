// Where a picture in real pixels (sixel, kitty graphics) stands on a terminal
// whose cells are a known number of pixels.
#pragma once

#include "platform/base/display_options.h"

namespace pc::terminal {

struct PixelBox {
  int left = 0, top = 0;      // the cell of the top-left corner (0-based)
  int columns = 0, rows = 0;  // the cells the picture covers, also in part
  int width = 0, height = 0;  // the picture in pixels
  friend constexpr bool operator==(const PixelBox&, const PixelBox&) = default;
};

// The largest picture of the aspect's shape (4:3 or 8:5) that fits a terminal
// of columns x rows cells of cell_width x cell_height pixels, leaving the last
// `spare_rows` rows free, centred to the nearest cell, and no larger than
// max_width x max_height pixels where those are given (not 0). Empty when
// nothing fits.
PixelBox FitPixels(int columns, int rows, int cell_width, int cell_height, Aspect aspect, int spare_rows,
                   int max_width = 0, int max_height = 0);

}  // namespace pc::terminal

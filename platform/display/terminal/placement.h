// Where the picture stands on the terminal: the largest of the screen's shape
// that fits, centred, in whole cells.
#pragma once

#include "platform/base/display_options.h"

namespace pc::terminal {

// Where the picture stands: `width` x `height` pixels (two pixel rows to a
// cell row), its top-left cell at column `left`, row `top` (0-based).
struct Placement {
  int columns = 0, rows = 0;  // the terminal
  int left = 0, top = 0;
  int width = 0, height = 0;
  friend constexpr bool operator==(const Placement&, const Placement&) = default;
};

// The largest picture of the aspect's shape (4:3 for a CRT, 8:5 for square
// pixels) that fits the terminal, centred, for cells of cell_width x
// cell_height (any unit; by default twice as tall as wide).
Placement FitPicture(int columns, int rows, Aspect aspect, int cell_width = 1, int cell_height = 2);

}  // namespace pc::terminal

#include "platform/display/terminal/placement.h"

#include <algorithm>

#include "platform/display/terminal/screen_bounds.h"

namespace pc::terminal {

Placement FitPicture(int columns, int rows, Aspect aspect, int cell_width, int cell_height) {
  Placement p;
  p.columns = std::max(columns, 0);
  p.rows = std::max(rows, 0);
  // Finer cells than the frame's pixels show nothing more: the picture is
  // no larger, and centred in what is left.
  const long fit_columns = std::min(p.columns, kMostMosaicColumns);
  const long fit_rows = std::min(p.rows, kMostMosaicRows);
  if (cell_width <= 0 || cell_height <= 0) cell_width = 1, cell_height = 2;
  // Shape as width:height.
  const long w = aspect == Aspect::kCrt ? 4 : 8;
  const long h = aspect == Aspect::kCrt ? 3 : 5;
  const long cw = cell_width, ch = cell_height;
  p.width = static_cast<int>(std::min<long>(fit_columns, fit_rows * ch * w / (h * cw)));
  // Whole cells: the number of rows nearest to the shape.
  const long cell_rows = (2 * p.width * cw * h + w * ch) / (2 * w * ch);
  p.height = 2 * static_cast<int>(std::min<long>(cell_rows, fit_rows));
  if (p.height == 0) p.width = 0;
  p.left = (p.columns - p.width) / 2;
  p.top = (p.rows - p.height / 2) / 2;
  return p;
}

}  // namespace pc::terminal

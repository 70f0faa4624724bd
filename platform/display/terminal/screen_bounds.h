// The largest sizes a screen can be, to which every size the terminal tells
// (in cells, in pixels, of a cell) is cut, and the largest picture drawn.
#pragma once

#include <algorithm>

namespace pc::terminal {

// A screen: at most 16384 pixels a side, cells of at least 4 x 8 pixels.
inline constexpr int kMostScreenPixels = 16384;
inline constexpr int kMostColumns = kMostScreenPixels / 4;
inline constexpr int kMostRows = kMostScreenPixels / 8;
inline constexpr int kMostCellPixels = 512;

// A picture in pixels (sixel) no larger than this a side: eight times the
// 320 x 200 frame and more shows nothing more of it.
inline constexpr int kMostPicturePixels = 4096;
// A mosaic of at most four cells to a frame pixel across and down: finer
// cells show nothing more of the frame.
inline constexpr int kMostMosaicColumns = 4 * 320;
inline constexpr int kMostMosaicRows = 4 * 200;

// A size told from outside, cut to [0, most].
constexpr int Bounded(long value, int most) { return static_cast<int>(std::clamp<long>(value, 0, most)); }

}  // namespace pc::terminal

// Where the emulated screen goes in the window: its shape, the window's
// starting size, the letterbox in a window of any size (and the part of it
// drawn into, never larger than the screens), and the whole-number prescale
// that keeps pixels crisp before the last, smoothed step.
#pragma once

#include "platform/base/display_options.h"
#include "platform/pc/surface.h"

namespace pc::display {

struct Size {
  int w = 0, h = 0;
  friend constexpr bool operator==(const Size&, const Size&) = default;
};

// The shape of the picture on the monitor: 4:3 for a CRT (a mode-13h pixel
// is 1.2 times as tall as wide), 16:10 for square pixels.
Size ScreenShape(Aspect aspect);

// The window's starting size: 320 pixels wide times the scale, and as tall as
// the shape asks.
Size WindowSize(Aspect aspect, int scale);

// The window's starting size within the screen's usable area (less its
// frame): the largest scale up to the one asked for whose size fits, or,
// when not even a scale of 1 fits, the largest size of the same shape that
// does. scale is the scale used, 0 for a size between whole scales.
struct FittedWindow {
  Size size;
  int scale = 0;
};
FittedWindow FitWindow(Aspect aspect, int scale, Size usable);

// The largest rectangle of the given shape that fits the area, centred.
// Empty when the area is.
Rect Letterbox(Size area, Size shape);

// The most that is drawn into at once: the screens' extent (no more of a
// window can be seen), never more than kLargestCanvas, and kUnknownScreens
// when the screens are not known.
inline constexpr Size kLargestCanvas{8192, 8192};
inline constexpr Size kUnknownScreens{3840, 2400};
Size CanvasBound(Size screens);

// The part of a window of any size that the picture is drawn into: the
// letterbox of the shape, or, where that is larger than `bound`, the largest
// rectangle of the shape within the bound, centred; black around. A window
// that another client made huge costs no more than one of the screen's size.
Rect Canvas(Size window, Size shape, Size bound);

// How many times to repeat each source pixel across and down before the
// smoothed scaling to the target: the least whole numbers that reach the
// target. Once the target is at least the source's size, the smoothing then
// only shrinks, by less than half, so an edge blurs over one target pixel at
// most.
Size Prescale(Size source, Size target);

// Dots a character cell is wide in text mode: nine as the CRT shows them, or
// eight for square pixels (the screen is then 640 x 400, the shape of 13h).
int TextCellWidth(Aspect aspect);

}  // namespace pc::display

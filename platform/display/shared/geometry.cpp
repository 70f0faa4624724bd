/*
 * Works out window sizes and picture rectangles in whole numbers, keeping no state. Letterbox does
 * the central step: FitWindow falls back on it when no whole scale fits, and Canvas runs it a
 * second time when the first result exceeds the bound.
 */
#include "platform/display/shared/geometry.h"

#include <algorithm>
#include <cstdint>

namespace pc::display {

Size ScreenShape(Aspect aspect) { return aspect == Aspect::kCrt ? Size{4, 3} : Size{8, 5}; }

Size WindowSize(Aspect aspect, int scale) {
  const Size shape = ScreenShape(aspect);
  const int w = kScreenWidth * scale;
  return {w, w * shape.h / shape.w};
}

FittedWindow FitWindow(Aspect aspect, int scale, Size usable) {
  // An area that is not known limits nothing.
  if (usable.w <= 0 || usable.h <= 0) return {WindowSize(aspect, scale), scale};
  for (int s = scale; s >= 1; --s) {
    const Size size = WindowSize(aspect, s);
    if (size.w <= usable.w && size.h <= usable.h) return {size, s};
  }
  const Rect fit = Letterbox(usable, ScreenShape(aspect));
  return {{fit.width, fit.height}, 0};
}

Rect Letterbox(Size area, Size shape) {
  if (area.w <= 0 || area.h <= 0 || shape.w <= 0 || shape.h <= 0) return {};
  const std::int64_t aw = area.w, ah = area.h;
  Size fit;
  // Compares the two shapes by cross-multiplying, in 64 bits so that the products cannot overflow.
  // For 1000 x 600 and 4:3, 3000 > 2400, so the height limits and the width is (600 * 4 * 2 + 3) /
  // 6 = 800, rounded to nearest.
  if (aw * shape.h <= ah * shape.w) {
    fit = {area.w, static_cast<int>((aw * shape.h * 2 + shape.w) / (2 * shape.w))};
  } else {
    fit = {static_cast<int>((ah * shape.w * 2 + shape.h) / (2 * shape.h)), area.h};
  }
  // In a very thin area the rounding can give 0; at least one pixel is kept.
  fit.w = std::clamp(fit.w, 1, area.w);
  fit.h = std::clamp(fit.h, 1, area.h);
  return {(area.w - fit.w) / 2, (area.h - fit.h) / 2, fit.w, fit.h};
}

Size CanvasBound(Size screens) {
  if (screens.w <= 0 || screens.h <= 0) return kUnknownScreens;
  return {std::min(screens.w, kLargestCanvas.w), std::min(screens.h, kLargestCanvas.h)};
}

Rect Canvas(Size window, Size shape, Size bound) {
  const Rect box = Letterbox(window, shape);
  if (box.width <= bound.w && box.height <= bound.h) return box;
  const Rect inner = Letterbox({std::min(box.width, bound.w), std::min(box.height, bound.h)}, shape);
  return {(window.w - inner.width) / 2, (window.h - inner.height) / 2, inner.width, inner.height};
}

Size Prescale(Size source, Size target) {
  // Rounds up: 320 to 1000 gives 1319 / 320 = 4. An empty source or a smaller target gives 1.
  auto factor = [](int from, int to) { return from <= 0 || to <= from ? 1 : (to + from - 1) / from; };
  return {factor(source.w, target.w), factor(source.h, target.h)};
}

int TextCellWidth(Aspect aspect) { return aspect == Aspect::kCrt ? 9 : 8; }

}  // namespace pc::display

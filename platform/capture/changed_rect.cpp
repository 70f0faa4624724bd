/*
 * Finds the bounds of what differs between two screens, and joins such bounds into one rectangle.
 */
#include "platform/capture/changed_rect.h"

#include <algorithm>
#include <cstring>

namespace pc {

std::optional<Rect> ChangedRect(const Surface& before, const Surface& after) {
  int top = -1, bottom = -1;
  int left = kScreenWidth, right = -1;
  for (int y = 0; y < kScreenHeight; ++y) {
    const auto* a = before.data() + y * kScreenWidth;
    const auto* b = after.data() + y * kScreenWidth;
    // Skipping equal rows is also what ends the two column scans below: they have no bounds test
    // and rely on a differing byte.
    if (std::memcmp(a, b, kScreenWidth) == 0) continue;
    if (top < 0) top = y;
    bottom = y;
    int x0 = 0;
    while (a[x0] == b[x0]) ++x0;
    int x1 = kScreenWidth - 1;
    while (a[x1] == b[x1]) --x1;
    left = std::min(left, x0);
    right = std::max(right, x1);
  }
  if (top < 0) return std::nullopt;
  // The edges are inclusive, hence the + 1: columns 3 to 7 are 5 wide.
  return Rect{left, top, right - left + 1, bottom - top + 1};
}

Rect Union(const Rect& a, const Rect& b) {
  const int left = std::min(a.left, b.left), top = std::min(a.top, b.top);
  const int right = std::max(a.left + a.width, b.left + b.width);
  const int bottom = std::max(a.top + a.height, b.top + b.height);
  return {left, top, right - left, bottom - top};
}

}  // namespace pc

// The shape of screenshots and recordings: the exact 320 x 200 frame, or the
// 4:3 screen of a CRT by whole pixels for viewers that ignore a pixel aspect.
#pragma once

#include <cstdint>
#include <span>

#include "platform/pc/surface.h"

namespace pc {

enum class CaptureAspect { kExact, kCrt };

// How many pixels across and down each screen pixel becomes.
struct PixelScale {
  int x = 1, y = 1;
  friend constexpr bool operator==(const PixelScale&, const PixelScale&) = default;
};

// Exact: 1 x 1. A CRT's 4:3: 5 x 6 (1600 x 1200).
PixelScale ScaleFor(CaptureAspect aspect);

// Copies the rectangle (left, top, width, height) of `screen` into `out`,
// each byte repeated scale.x times across and each row scale.y times down;
// `out` holds width * scale.x * height * scale.y bytes, row after row.
void ScaleRect(const Surface& screen, int left, int top, int width, int height, PixelScale scale,
               std::span<std::uint8_t> out);

}  // namespace pc

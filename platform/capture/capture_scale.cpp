/*
 * Enlarges a rectangle of the screen by whole pixels, using the factors ScaleFor picks for the
 * wanted shape.
 */
#include "platform/capture/capture_scale.h"

#include <cstring>

namespace pc {

PixelScale ScaleFor(CaptureAspect aspect) {
  return aspect == CaptureAspect::kCrt ? PixelScale{5, 6} : PixelScale{1, 1};
}

void ScaleRect(const Surface& screen, int left, int top, int width, int height, PixelScale scale,
               std::span<std::uint8_t> out) {
  const auto row_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(scale.x);
  // A rectangle off the screen or too small an `out` leaves `out` untouched. The sign tests come
  // first, so a negative width never reaches the size comparison.
  if (width <= 0 || height <= 0 || left < 0 || top < 0 || left + width > kScreenWidth || top + height > kScreenHeight ||
      out.size() < row_bytes * static_cast<std::size_t>(height) * static_cast<std::size_t>(scale.y)) {
    return;
  }
  std::uint8_t* dst = out.data();
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* src = screen.data() + (top + y) * kScreenWidth + left;
    std::uint8_t* first = dst;
    if (scale.x == 1) {
      std::memcpy(dst, src, row_bytes);
    } else {
      for (int x = 0; x < width; ++x) {
        std::memset(dst + static_cast<std::size_t>(x) * static_cast<std::size_t>(scale.x), src[x],
                    static_cast<std::size_t>(scale.x));
      }
    }
    dst += row_bytes;
    // The finished row is copied scale.y - 1 times, leaving `dst` at the next screen row's place.
    for (int r = 1; r < scale.y; ++r, dst += row_bytes) std::memcpy(dst, first, row_bytes);
  }
}

}  // namespace pc

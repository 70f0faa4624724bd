/*
 * Turns the two kinds of screen into indexed pictures for a PNG. Mode 13h keeps its palette
 * indices and is scaled by whole pixels; the text screen is drawn in ARGB first, then reduced to
 * two indices. Both set a pixel shape only where the picture's pixels are not square.
 */
#include "platform/capture/screenshot.h"

#include <vector>

#include "platform/display/shared/argb_picture.h"
#include "platform/display/shared/geometry.h"

namespace pc {

IndexedPicture ScreenPicture(const Surface& screen, const Palette& palette, CaptureAspect aspect) {
  const PixelScale scale = ScaleFor(aspect);
  IndexedPicture picture;
  picture.width = kScreenWidth * scale.x;
  picture.height = kScreenHeight * scale.y;
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
  ScaleRect(screen, 0, 0, kScreenWidth, kScreenHeight, scale, picture.pixels);
  for (const Rgb6& c : palette) picture.colours.push_back({Scale6To8(c.r), Scale6To8(c.g), Scale6To8(c.b)});
  // Only the unscaled picture needs it: blocks of 5 x 6 already give 1600 x 1200, which is 4:3 in
  // square pixels.
  if (scale == PixelScale{}) {
    // A pixel is 1/6 of a unit wide and 1/5 tall: 320 x 200 fills a 4:3 frame.
    picture.phys_x = 6;
    picture.phys_y = 5;
  }
  return picture;
}

IndexedPicture TextPicture(const TextScreen& text, bool square_pixels) {
  const int cell = display::TextCellWidth(square_pixels ? Aspect::kSquare : Aspect::kCrt);
  const display::Size size = display::TextPixels(cell);
  std::vector<display::Argb> argb(static_cast<std::size_t>(size.w) * static_cast<std::size_t>(size.h));
  display::DrawText(text, cell, {}, argb);
  IndexedPicture picture;
  picture.width = size.w;
  picture.height = size.h;
  picture.pixels.resize(argb.size());
  // The order of the colours below must match: index 0 is the background, 1 whatever else was
  // drawn.
  for (std::size_t i = 0; i < argb.size(); ++i) picture.pixels[i] = argb[i] == display::kTextBackground ? 0 : 1;
  for (const display::Argb c : {display::kTextBackground, display::kTextForeground}) {
    picture.colours.push_back(
        {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c)});
  }
  if (!square_pixels) {
    // 720 x 400 fills a 4:3 frame: a pixel is 1/27 of a unit wide, 1/20 tall.
    picture.phys_x = 27;
    picture.phys_y = 20;
  }
  return picture;
}

}  // namespace pc

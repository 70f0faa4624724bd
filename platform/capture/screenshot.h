// What a screenshot holds: the mode-13h frame in the shape asked for, or the
// text screen as the window shows it.
#pragma once

#include "platform/capture/capture_scale.h"
#include "platform/capture/png_writer.h"
#include "platform/pc/machine.h"

namespace pc {

// Exact: 320 x 200, the bytes as indices, pHYs 6:5 (the 4:3 screen).
// CRT: 1600 x 1200, each pixel 5 x 6, square pixels.
IndexedPicture ScreenPicture(const Surface& screen, const Palette& palette, CaptureAspect aspect);

// The 80 x 25 text screen in the console font, light grey on black, without
// the cursor: nine-dot cells (720 x 400, pHYs 27:20 for the 4:3 screen) as a
// CRT shows it, or eight-dot cells (640 x 400) with square pixels.
IndexedPicture TextPicture(const TextScreen& text, bool square_pixels);

}  // namespace pc

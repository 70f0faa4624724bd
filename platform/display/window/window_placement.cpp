// The window's size against the window manager's frame around it, and the least
// size it can be made.
#include <SDL.h>

#include <algorithm>
#include <chrono>

#include "platform/display/shared/geometry.h"
#include "platform/display/window/window_backend.h"

namespace pc {
namespace {

using namespace std::chrono_literals;

// The least size the window can be made, unless it opens smaller still (on
// a screen smaller than that): a minimum larger than the window would make
// it larger than the screen at once.
constexpr display::Size kMinimum{160, 100};

// A window this close to the usable area's size waits (at most kFrameWait)
// to learn the size of the window manager's frame around it.
constexpr int kFrameAllowance = 64;
constexpr auto kFrameWait = 250ms;

}  // namespace

// A window near the size of the usable area may not fit once the window
// manager has put its frame (the title bar) around it: made smaller then,
// so that the title bar stays on the screen. The frame is known once the
// window is shown, soon after.
void WindowBackend::FitFrame(Size usable, display::FittedWindow* fitted) {
  if (usable.w <= 0 || (fitted->size.w + kFrameAllowance < usable.w && fitted->size.h + kFrameAllowance < usable.h)) {
    return;
  }
  int top = 0, left = 0, bottom = 0, right = 0;
  for (const auto end = Clock::now() + kFrameWait; Clock::now() < end;) {
    SDL_PumpEvents();
    if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0 && top + left + bottom + right > 0) {
      break;
    }
    SDL_Delay(10);
  }
  const display::FittedWindow inner =
      display::FitWindow(aspect_, fitted->scale > 0 ? fitted->scale : scale_,
                         {std::max(usable.w - left - right, 1), std::max(usable.h - top - bottom, 1)});
  if (inner.size == fitted->size) return;
  *fitted = inner;
  KeepMinimum(inner.size);
  SDL_SetWindowSize(window_, inner.size.w, inner.size.h);
}

void WindowBackend::KeepMinimum(Size size) {
  SDL_SetWindowMinimumSize(window_, std::min(kMinimum.w, size.w), std::min(kMinimum.h, size.h));
}

}  // namespace pc

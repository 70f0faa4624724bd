// The part of the window that is drawn into: on an X server, a child window
// of the program's own, which only the program moves and sizes. What the
// renderer allocates (its buffers, and the images the GL driver puts on the
// screen) follows the size of the window it draws in, and another client
// may make the window itself as large as the X server allows (32767 x
// 32767, 4 GB a buffer); the canvas stays within the screens, the window
// around it black, painted by the server.
#pragma once

#include <SDL.h>

#include "platform/pc/surface.h"

namespace pc::window {

// A canvas inside `window`, in the window's visual, black until drawn into,
// shown with it, and SDL's window for it; null when the window is not on an
// X server or is gone already (`gone` says which). The window's own
// background becomes black.
SDL_Window* MakeCanvas(SDL_Window* window, bool* gone);

// Moves and sizes the canvas within its window; SDL's renderer follows.
void PlaceCanvas(SDL_Window* canvas, const Rect& where);

}  // namespace pc::window

// The X window system's complaints about windows that have gone.
#pragma once

#include <SDL.h>

namespace pc::window {

// When the window is on an X server: from now on an error about a window or
// drawable that no longer exists is passed over, where the X library's
// default would end the process; other errors are handled as before.
void TolerateVanishedWindows(SDL_Window* window);

}  // namespace pc::window

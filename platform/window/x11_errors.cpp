#include "platform/window/x11_errors.h"

#ifdef PLASMA_WINDOW_X11
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <mutex>
#endif

namespace pc::window {

#ifdef PLASMA_WINDOW_X11
namespace {

using XErrorHandlerFn = int (*)(Display*, XErrorEvent*);
XErrorHandlerFn g_previous = nullptr;

// A window manager destroys the frame it put around the window when the
// window is hidden or closed, and may do so between two requests that SDL
// makes about it (where the window sits in its frame, say). The answer to
// the second one is that the window is gone, which is no fault of the
// program and no reason to end it.
int OnXError(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable) return 0;
  return g_previous ? g_previous(display, error) : 0;
}

}  // namespace

void TolerateVanishedWindows(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  static std::once_flag installed;
  std::call_once(installed, [] { g_previous = XSetErrorHandler(OnXError); });
}
#else
void TolerateVanishedWindows(SDL_Window*) {}
#endif

}  // namespace pc::window

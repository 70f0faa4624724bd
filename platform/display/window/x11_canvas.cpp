#include "platform/display/window/x11_canvas.h"

#ifdef PLASMA_WINDOW_X11
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#endif

namespace pc::window {

#ifdef PLASMA_WINDOW_X11
namespace {

bool OnX11(SDL_Window* window, SDL_SysWMinfo* info) {
  SDL_VERSION(&info->version);
  return SDL_GetWindowWMInfo(window, info) && info->subsystem == SDL_SYSWM_X11;
}

// Black in the window's visual: no colour, and opaque where the visual has
// bits beyond its colours (an alpha channel).
unsigned long Black(const XWindowAttributes& a) {
  if (a.visual->c_class != TrueColor && a.visual->c_class != DirectColor) return BlackPixelOfScreen(a.screen);
  const unsigned long colours = a.visual->red_mask | a.visual->green_mask | a.visual->blue_mask;
  const unsigned long all = a.depth >= static_cast<int>(sizeof(unsigned long) * CHAR_BIT) ? ~0UL : (1UL << a.depth) - 1;
  return all & ~colours;
}

}  // namespace

SDL_Window* MakeCanvas(SDL_Window* window, bool* gone) {
  *gone = false;
  SDL_SysWMinfo info;
  if (!OnX11(window, &info)) return nullptr;
  Display* display = info.info.x11.display;
  const Window parent = info.info.x11.window;
  // With the server held for this connection alone, no other client can
  // destroy the window between the question whether it is there and SDL's
  // questions about the canvas, whose answers SDL does not check.
  XGrabServer(display);
  SDL_Window* canvas = nullptr;
  XWindowAttributes a{};
  if (XGetWindowAttributes(display, parent, &a) == 0) {
    *gone = true;
  } else {
    const unsigned long black = Black(a);
    XSetWindowBackground(display, parent, black);
    XSetWindowAttributes set{};
    set.background_pixel = black;
    set.border_pixel = black;
    // Keys and the pointer pass through to the window, where SDL takes them.
    set.event_mask = ExposureMask;
    const Window child =
        XCreateWindow(display, parent, 0, 0, static_cast<unsigned>(std::max(a.width, 1)),
                      static_cast<unsigned>(std::max(a.height, 1)), 0, CopyFromParent, InputOutput,
                      nullptr /* the parent's visual */, CWBackPixel | CWBorderPixel | CWEventMask, &set);
    // Made for the same kind of renderer as the window, so that the
    // renderer needs no other window.
    SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) ? "1" : "0");
    // Unmapped when SDL first looks, SDL counts it as never shown, and so
    // never hides it and never waits for the word that it was hidden: it
    // goes with its window.
    canvas = SDL_CreateWindowFrom(
        reinterpret_cast<const void*>(static_cast<std::uintptr_t>(child)));  // NOLINT(performance-no-int-to-ptr)
    if (canvas) {
      SDL_SetWindowResizable(canvas, SDL_TRUE);
      XMapWindow(display, child);
    } else {
      XDestroyWindow(display, child);
    }
  }
  XUngrabServer(display);
  XFlush(display);
  return canvas;
}

void PlaceCanvas(SDL_Window* canvas, const Rect& where) {
  SDL_SysWMinfo info;
  if (!canvas || where.width <= 0 || where.height <= 0 || !OnX11(canvas, &info)) return;
  XMoveResizeWindow(info.info.x11.display, info.info.x11.window, where.left, where.top,
                    static_cast<unsigned>(where.width), static_cast<unsigned>(where.height));
  // SDL learns the size for the renderer, and finds the window at it already.
  SDL_SetWindowSize(canvas, where.width, where.height);
}
#else
SDL_Window* MakeCanvas(SDL_Window*, bool* gone) {
  *gone = false;
  return nullptr;
}
void PlaceCanvas(SDL_Window*, const Rect&) {}
#endif

}  // namespace pc::window

// The display thread's set-up of SDL, the window, its renderer and
// textures, and their end.
#include <SDL.h>

#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/base/messages.h"
#include "platform/display/shared/argb_picture.h"
#include "platform/display/shared/geometry.h"
#include "platform/display/window/window_backend.h"
#include "platform/display/window/x11_canvas.h"
#include "platform/display/window/x11_errors.h"

namespace pc {

std::string WindowBackend::Open() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A compositing desktop keeps compositing: it shows each frame whole.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // With only an X display named, only the X one is tried: the others,
  // tried when it cannot be opened, would each print why they cannot
  // either (a Wayland library about XDG_RUNTIME_DIR).
  const char* x_display = std::getenv("DISPLAY");
  const char* wayland_display = std::getenv("WAYLAND_DISPLAY");
  const bool x_only = x_display && *x_display && !(wayland_display && *wayland_display);
  if (x_only) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (x_only) return std::string("cannot open a window: cannot open the X display '") + x_display + "'";
    return std::string("cannot open a window: ") + SDL_GetError();
  }
  video_ = true;
  window::TolerateVanishedWindows();
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (driver == "dummy" || driver == "offscreen") return "cannot open a window: no display to show it on";
  wake_event_ = SDL_RegisterEvents(1);
  // Never larger than the screen's usable area (the desktop less its
  // panels), the shape kept.
  SDL_Rect bounds{};
  const Size usable = SDL_GetDisplayUsableBounds(0, &bounds) == 0 ? Size{bounds.w, bounds.h} : Size{};
  display::FittedWindow fitted = display::FitWindow(aspect_, scale_, usable);
  const Size size = fitted.size;
  // Hidden until the renderer is made: making one may destroy the window
  // and open another of the kind that the renderer draws in. Shown before
  // that, the first one flashes on the desktop, and whoever found it (a
  // pager, a tool that sends it keys or closes it) talks to a window that
  // is gone.
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  // Made for the renderer that SDL tries first, so that making it does not
  // replace the window with another: the old one's end and the new one's
  // start would be two more moments where another client can take it away.
  if (SDL_RendererInfo first{};
      SDL_GetRenderDriverInfo(0, &first) == 0 && first.name && std::string_view(first.name) == "opengl") {
    flags |= SDL_WINDOW_OPENGL;
  }
  const std::string title(name_);
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, size.w, size.h, flags);
  if (!window_) return std::string("cannot open a window: ") + SDL_GetError();
  x_window_ = window::XWindowOf(window_);
  // From here on another client may take the window or the connection
  // away at any moment.
  window::SurviveLostConnection(window_, &WindowBackend::ConnectionLost, this);
  window::TolerateVanishedGlWindows(window_);
  // SDL, making the renderer for a window that is gone, reads what the
  // server could not tell it and may crash: not made then. The window
  // goes as a closed one.
  if (!window::WatchWindow(window_)) return ClosedWhileOpening();
  KeepMinimum(size);
  if (fullscreen_) SDL_ShowCursor(SDL_DISABLE);
  // Drawn into a canvas inside the window, whose size the program alone
  // sets, where there can be one.
  bool gone = false;
  canvas_ = window::MakeCanvas(window_, &gone);
  if (gone) return ClosedWhileOpening();
  SDL_Window* drawn = canvas_ ? canvas_ : window_;
  renderer_ = SDL_CreateRenderer(drawn, -1, SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
  if (!renderer_) renderer_ = SDL_CreateRenderer(drawn, -1, 0);
  if (!renderer_) return std::string("cannot draw in the window: ") + SDL_GetError();
  x_window_ = window::XWindowOf(window_);
  // Again: the renderer may have put another window in its place.
  if (!window::WatchWindow(window_)) return ClosedWhileOpening();
  prescale_supported_ = SDL_RenderTargetSupported(renderer_);
  graphics_texture_ = MakeTexture(SDL_TEXTUREACCESS_STREAMING, {kScreenWidth, kScreenHeight}, SDL_ScaleModeNearest);
  text_size_ = display::TextPixels(display::TextCellWidth(aspect_));
  text_texture_ = MakeTexture(SDL_TEXTUREACCESS_STREAMING, text_size_, SDL_ScaleModeNearest);
  if (!graphics_texture_ || !text_texture_) return std::string("cannot draw in the window: ") + SDL_GetError();
  text_pixels_.resize(static_cast<std::size_t>(text_size_.w) * static_cast<std::size_t>(text_size_.h));
  if (!hidden_) {
    window::EndWaitForMap(window_);
    SDL_ShowWindow(window_);
  }
  FitFrame(usable, &fitted);
  PlaceCanvas();
  if (scale_given_ && fitted.scale != scale_) {
    const std::string at = fitted.scale > 0 ? "scale " + std::to_string(fitted.scale) + " (" : "(";
    ReportLine(name_, {"--scale ", std::to_string(scale_), " does not fit the screen: the window opens at ", at,
                       std::to_string(fitted.size.w), " x ", std::to_string(fitted.size.h), ")"});
  }
  // A blank text screen until the program writes.
  current_changed_ = true;
  return "";
}

// Another client destroyed the window while it was being opened: the
// display thread runs on with nothing to draw in, and the program stops as
// when the window is closed.
std::string WindowBackend::ClosedWhileOpening() {
  destroyed_ = true;
  RequestClose();
  return "";
}

void WindowBackend::Close() {
  for (SDL_Texture* t : {graphics_texture_, text_texture_, prescaled_}) {
    if (t) SDL_DestroyTexture(t);
  }
  graphics_texture_ = text_texture_ = prescaled_ = nullptr;
  if (renderer_) SDL_DestroyRenderer(renderer_);
  renderer_ = nullptr;
  // Its X window goes with the window's.
  if (canvas_) SDL_DestroyWindow(canvas_);
  canvas_ = nullptr;
  if (window_) {
    if (!lost_) window::EndWaitForUnmap(window_);
    SDL_DestroyWindow(window_);
  }
  window_ = nullptr;
  window::SettleErrors();
  if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
  video_ = false;
}

}  // namespace pc

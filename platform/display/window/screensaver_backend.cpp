// The emulated screen drawn into an X window that another program made: a
// screensaver's window (xscreensaver names it in XSCREENSAVER_WINDOW), any
// window by its number, or the root window.
//
// The window is not ours: it is never moved, resized, shown or hidden, and
// it gives the program no keys. The picture fills it at the screen's shape,
// black around. The run ends as xscreensaver ends its programs, by a signal,
// or when the window is destroyed: the program then sees Esc at every look
// at the keyboard, as when its own window is closed.
//
// Everything happens on the program's thread, once a frame: the window's
// own client (xscreensaver) shows it, and a frame dropped now and then is no
// matter. A connection of our own to the X server watches the window, so
// that its end is seen whatever SDL does with its events.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/backend_factories.h"
#include "platform/display/console_out.h"
#include "platform/display/shared/argb_picture.h"
#include "platform/display/shared/geometry.h"
#include "platform/display/window/mailbox.h"
#include "platform/display/window/x11_errors.h"

namespace pc {
namespace {

using display::Argb;
using display::Size;
using window::Picture;

// While the window's existence is asked: the error that says it is not there.
bool g_no_window = false;
int NoteMissingWindow(::Display*, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable) g_no_window = true;
  return 0;
}

std::string Hex(std::uint64_t id) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(id));
  return text;
}

class ScreensaverBackend final : public Backend {
 public:
  explicit ScreensaverBackend(const DisplayOptions& options) : aspect_(options.aspect), window_id_(options.window_id) {}

  ~ScreensaverBackend() override { Restore(); }

  bool Start(std::string* error) {
    watch_ = XOpenDisplay(nullptr);
    if (!watch_) {
      *error = "cannot draw into an X window: no X display to connect to (DISPLAY)";
      return false;
    }
    target_ = window_id_ ? static_cast<::Window>(*window_id_) : DefaultRootWindow(watch_);
    const std::string which = window_id_ ? "the X window " + Hex(*window_id_) : "the root window";
    // Asked with a handler of our own: the X library's default ends the
    // process on the error that says there is no such window.
    XSync(watch_, False);
    g_no_window = false;
    const auto previous = XSetErrorHandler(NoteMissingWindow);
    XWindowAttributes attributes{};
    const bool found = XGetWindowAttributes(watch_, target_, &attributes) != 0;
    // Its destruction, and changes of its size, come on this connection.
    if (found) XSelectInput(watch_, target_, StructureNotifyMask);
    XSync(watch_, False);
    XSetErrorHandler(previous);
    if (!found || g_no_window) {
      *error = "cannot draw into " + which + ": there is no such window";
      return false;
    }

    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      *error = std::string("cannot draw into ") + which + ": " + SDL_GetError();
      return false;
    }
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (driver != "x11") {
      *error = "cannot draw into " + which + ": SDL's video driver is '" + driver + "', not x11";
      return false;
    }
    // SDL takes the X window's number in a pointer.
    window_ = SDL_CreateWindowFrom(
        reinterpret_cast<const void*>(static_cast<std::uintptr_t>(target_)));  // NOLINT(performance-no-int-to-ptr)
    if (!window_) {
      *error = "cannot draw into " + which + ": " + SDL_GetError();
      return false;
    }
    // Drawing on, after the window went, until the program has seen its end.
    window::TolerateVanishedWindows();
    window::TolerateVanishedGlWindows(window_);
    // Pixels of our own, put into the window: no GL context in a window whose
    // visual someone else chose.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
      *error = "cannot draw into " + which + ": " + SDL_GetError();
      return false;
    }
    graphics_texture_ = MakeTexture({kScreenWidth, kScreenHeight});
    text_size_ = display::TextPixels(display::TextCellWidth(aspect_));
    text_texture_ = MakeTexture(text_size_);
    if (!graphics_texture_ || !text_texture_) {
      *error = "cannot draw into " + which + ": " + SDL_GetError();
      return false;
    }
    text_pixels_.resize(static_cast<std::size_t>(text_size_.w) * static_cast<std::size_t>(text_size_.h));
    return true;
  }

  void ModeSet(const Machine& machine) override { Show(machine); }

  ConsoleStatus ConsoleLine(const Machine& machine, std::string_view line) override {
    Show(machine);
    return WriteConsoleLine(line);
  }

  void Present(const Machine& machine) override { Show(machine); }

  // No keys of its own: the window belongs to another program. SDL's events
  // are read and dropped, so that its queue never fills.
  void PumpInput(Machine&) override {
    Watch();
    if (window_) {
      SDL_PumpEvents();
      SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
  }

  // Until the window's end or the timeout.
  void WaitForInput(const Machine&, std::chrono::milliseconds timeout) override {
    if (gone_ || !watch_) return;
    if (XPending(watch_) == 0) {
      pollfd fd{ConnectionNumber(watch_), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(std::clamp<long long>(timeout.count(), 0, 1000)));
    }
    Watch();
  }

  bool CloseRequested() const override { return gone_; }

  void Restore() noexcept override {
    for (SDL_Texture* t : {graphics_texture_, text_texture_}) {
      if (t) SDL_DestroyTexture(t);
    }
    graphics_texture_ = text_texture_ = nullptr;
    if (renderer_) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    // A window made elsewhere stays as it is: SDL leaves it to its owner.
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    // SDL's video stays up to the end of the process, which follows: taking
    // it down unloads the X libraries it opened, and a block that one of
    // them keeps for a window it did not make is then found with its library
    // gone (LeakSanitizer cannot tell whose it was). The connection closes
    // with the process.
    if (watch_) XCloseDisplay(watch_);
    watch_ = nullptr;
    std::fflush(stdout);
  }

 private:
  SDL_Texture* MakeTexture(Size size) {
    SDL_Texture* t =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, size.w, size.h);
    if (t) SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    return t;
  }

  // The events of the watching connection: the window's end.
  void Watch() {
    while (!gone_ && watch_ && XPending(watch_) > 0) {
      XEvent e;
      XNextEvent(watch_, &e);
      if (e.type == DestroyNotify && e.xdestroywindow.window == target_) gone_ = true;
    }
  }

  void Show(const Machine& machine) {
    Watch();
    if (gone_ || !renderer_) return;
    window::Snapshot(machine, picture_);
    SDL_Texture* source = text_texture_;
    if (picture_.graphics) {
      if (picture_.palette != palette_ || !colours_set_) {
        palette_ = picture_.palette;
        colours_ = display::ToArgb(palette_);
        colours_set_ = true;
      }
      void* pixels = nullptr;
      int pitch = 0;
      if (SDL_LockTexture(graphics_texture_, nullptr, &pixels, &pitch) != 0) return;
      if (pitch > 0) {
        const auto row_bytes = static_cast<std::size_t>(pitch);
        display::DrawGraphics(picture_.pixels, colours_,
                              {static_cast<std::byte*>(pixels), row_bytes * static_cast<std::size_t>(kScreenHeight)},
                              row_bytes);
      }
      SDL_UnlockTexture(graphics_texture_);
      source = graphics_texture_;
    } else {
      const display::Cursor cursor{picture_.text.row, picture_.text.column, true};
      display::DrawText(picture_.text, display::TextCellWidth(aspect_), cursor, text_pixels_);
      SDL_UpdateTexture(text_texture_, nullptr, text_pixels_.data(), text_size_.w * static_cast<int>(sizeof(Argb)));
    }
    Size area;
    SDL_GetRendererOutputSize(renderer_, &area.w, &area.h);
    const Rect out = display::Letterbox(area, display::ScreenShape(aspect_));
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (out.width > 0 && out.height > 0) {
      const SDL_Rect dst{out.left, out.top, out.width, out.height};
      SDL_RenderCopy(renderer_, source, nullptr, &dst);
    }
    SDL_RenderPresent(renderer_);
  }

  const Aspect aspect_;
  const std::optional<std::uint64_t> window_id_;  // none: the root window
  ::Display* watch_ = nullptr;
  ::Window target_ = 0;
  bool gone_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* graphics_texture_ = nullptr;
  SDL_Texture* text_texture_ = nullptr;
  Size text_size_;
  std::vector<Argb> text_pixels_;
  Picture picture_;
  Palette palette_{};
  bool colours_set_ = false;
  display::ArgbPalette colours_{};
};

}  // namespace

std::unique_ptr<Backend> MakeScreensaverBackend(const DisplayOptions& options, const ProgramInfo&, std::string* error) {
  auto backend = std::make_unique<ScreensaverBackend>(options);
  if (!backend->Start(error)) return nullptr;
  return backend;
}

}  // namespace pc

// SDL's events on the display thread: keys for the program, hot keys, and
// the window closed, uncovered, resized, out of focus or taken away.
#include <SDL.h>

#include "platform/base/messages.h"
#include "platform/display/shared/key_map.h"
#include "platform/display/window/window_backend.h"
#include "platform/display/window/x11_errors.h"

namespace pc {

void WindowBackend::Handle(const SDL_Event& e) {
  if (e.type == wake_event_) {
    wake_pending_ = false;
    return;
  }
  switch (e.type) {
    case SDL_QUIT: RequestClose(); break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: RequestClose(); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          // The window's own size, not the canvas's that follows it.
          if (e.window.windowID == SDL_GetWindowID(window_)) PlaceCanvas();
          redraw_ = true;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN: redraw_ = true; break;
        // For --pause-on-focus-loss; the host acts on them only then.
        case SDL_WINDOWEVENT_FOCUS_LOST: mailbox_.PostCommand(HostCommand::kFocusLost); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: mailbox_.PostCommand(HostCommand::kFocusGained); break;
        default: break;
      }
      break;
    case SDL_SYSWMEVENT:
      if (window::DestroyedByOthers(e, window_)) {
        destroyed_ = true;
        RequestClose();
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const auto routed =
          router_.Route(e.key.keysym.scancode, e.type == SDL_KEYDOWN, e.key.repeat != 0, e.key.keysym.mod);
      if (routed.hot) HotKey(*routed.hot);
      if (routed.key) mailbox_.PostKey(*routed.key);
      break;
    }
    default: break;
  }
}

void WindowBackend::HotKey(display::HotKey hot) {
  switch (hot) {
    case display::HotKey::kToggleFullscreen: {
      const bool now_full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) == 0;
      SDL_SetWindowFullscreen(window_, now_full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
      SDL_ShowCursor(now_full ? SDL_DISABLE : SDL_ENABLE);
      redraw_ = true;
      break;
    }
    default:
      if (const auto command = display::HostCommandFor(hot)) mailbox_.PostCommand(*command);
      break;
  }
}

// From now on the program stops at its next look at the keyboard; the
// window goes at once. A window that another client destroyed is gone
// already, and one may be gone without a word of it read yet: SDL, hiding
// it, would wait for good for the server's word that it was unmapped (see
// window::EndWaitForUnmap).
void WindowBackend::RequestClose() {
  mailbox_.RequestClose();
  if (!hidden_ && !lost_ && !destroyed_) {
    window::EndWaitForUnmap(window_);
    SDL_HideWindow(window_);
  }
  hidden_ = true;
}

// The connection to the display was lost: as a closed window, and said
// once. On whichever thread met it, so only the mailbox is touched.
void WindowBackend::ConnectionLost(void* context) {
  auto* self = static_cast<WindowBackend*>(context);
  if (!self->lost_.exchange(true)) ReportLine(self->name_, "the connection to the display was lost");
  self->mailbox_.RequestClose();
}

}  // namespace pc

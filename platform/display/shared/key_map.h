// SDL's physical keys as the keys of a PC keyboard, and the host's own hot
// keys, which the program never sees.
#pragma once

#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include <bitset>
#include <cstddef>
#include <optional>

#include "platform/display/backend.h"
#include "platform/pc/keys.h"

namespace pc::display {

// The PC key in the same place as the SDL key (US layout), or nothing for a
// key a PC keyboard does not have.
std::optional<PcKey> PcKeyFor(SDL_Scancode scancode);

enum class HotKey {
  kToggleFullscreen,
  kScreenshot,
  kToggleRecording,
  kTogglePause,
  kStep,
  kSlower,
  kFaster,
  kDefaultSpeed,
  kRestart,
  kNextNumber,
  kNumberDown,
  kNumberUp,
};

// Alt+Enter and F11 toggle full screen, Ctrl+F5 takes a screenshot, Ctrl+F6
// starts or stops recording. Pause (or Ctrl+F7) pauses and resumes, Ctrl+F8
// steps one frame, Ctrl+F2 and Ctrl+F3 slow down and speed up, Ctrl+F4 goes
// back to the starting speed, Ctrl+F9 restarts the program. Ctrl+Shift+F1
// picks the program's next number, Ctrl+Shift+F2 and F3 nudge it down and up.
std::optional<HotKey> HotKeyFor(SDL_Scancode scancode, Uint16 modifiers);

// What the host is asked to do for a hot key; nothing for full screen, which
// the display does itself.
std::optional<HostCommand> HostCommandFor(HotKey hot);

// What one SDL key event becomes: a PC key event, a hot key, or nothing.
struct Routed {
  std::optional<KeyEvent> key;
  std::optional<HotKey> hot;
};

// Sorts key events between the program and the host. A hot key is acted on
// once as it goes down; its repeats and its release are swallowed too, so
// the program sees neither half of it. A repeat of a held key is another
// press, as the PC keyboard's typematic repeat sends another make code.
class KeyRouter {
 public:
  Routed Route(SDL_Scancode scancode, bool pressed, bool repeat, Uint16 modifiers);

 private:
  std::bitset<SDL_NUM_SCANCODES> swallowed_;
};

}  // namespace pc::display

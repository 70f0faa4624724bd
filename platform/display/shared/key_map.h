// SDL's physical keys as the keys of a PC keyboard, and the host's own hot
// keys, which the program never sees.
#pragma once

#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include <bitset>
#include <cstddef>
#include <optional>

#include "platform/pc/keys.h"

namespace pc::window {

// The PC key in the same place as the SDL key (US layout), or nothing for a
// key a PC keyboard does not have.
std::optional<PcKey> PcKeyFor(SDL_Scancode scancode);

enum class HotKey { kToggleFullscreen, kScreenshot, kToggleRecording };

// Alt+Enter and F11 toggle full screen, Ctrl+F5 takes a screenshot, Ctrl+F6
// starts or stops recording.
std::optional<HotKey> HotKeyFor(SDL_Scancode scancode, Uint16 modifiers);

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

}  // namespace pc::window

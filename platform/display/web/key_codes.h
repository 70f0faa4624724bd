// The browser's physical keys (KeyboardEvent.code) as SDL's, so that the
// page shares the window's key map, hot keys and key router.
#pragma once

#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include <optional>
#include <string_view>

#include "platform/pc/keys.h"
#include "platform/display/shared/key_map.h"

namespace pc::web {

// The key in the same place on a US keyboard, or nothing for a code that
// names none the key map knows (media keys, an empty code).
std::optional<SDL_Scancode> ScancodeForCode(std::string_view code);

// The modifier bits of a keyboard event, as the window's hot keys read them.
enum ModifierBit : unsigned { kShift = 1, kCtrl = 2, kAlt = 4, kMeta = 8 };
Uint16 SdlModifiers(unsigned bits);

// What one key event of the page becomes: a PC key event for the program, a
// hot key for the page, or neither; `taken` when the browser must not act on
// it (a key of the program, or any part of a hot key).
struct PageKey {
  std::optional<KeyEvent> key;
  std::optional<window::HotKey> hot;
  bool taken = false;
};

// The window's key router, fed with the page's events.
class PageKeys {
 public:
  PageKey Route(std::string_view code, bool pressed, bool repeat, unsigned modifiers);

 private:
  window::KeyRouter router_;
};

}  // namespace pc::web

// The browser's physical keys (KeyboardEvent.code) as SDL's, so that the
// page shares the window's key map, hot keys and key router.
#pragma once

#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include <bitset>
#include <optional>
#include <string_view>

#include "platform/display/shared/key_map.h"
#include "platform/pc/keys.h"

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
  std::optional<display::HotKey> hot;
  bool taken = false;
};

// Whether the key with those modifiers is one of the browser's own
// shortcuts (reload, close or open a tab, zoom, history, find, the developer
// tools...), which it keeps unless the page holds the keyboard.
bool IsBrowserShortcut(std::string_view code, unsigned modifiers);

// The window's key router, fed with the page's events. Unless the page holds
// the whole keyboard (full screen with the keyboard lock), the browser's own
// shortcuts stay the browser's: neither their press nor their release, nor
// any repeat, reaches the program or its hot keys.
class PageKeys {
 public:
  PageKey Route(std::string_view code, bool pressed, bool repeat, unsigned modifiers,
                bool browser_keeps_shortcuts = false);

 private:
  display::KeyRouter router_;
  std::bitset<SDL_NUM_SCANCODES> browsers_;  // keys down that were left to the browser
};

}  // namespace pc::web

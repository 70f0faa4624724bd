// The browser's physical keys (KeyboardEvent.code) as SDL's, so that the
// page shares the window's key map, hot keys and key router.
#pragma once

#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include <optional>
#include <string_view>

namespace pc::web {

// The key in the same place on a US keyboard, or nothing for a code that
// names none the key map knows (media keys, an empty code).
std::optional<SDL_Scancode> ScancodeForCode(std::string_view code);

// The modifier bits of a keyboard event, as the window's hot keys read them.
enum ModifierBit : unsigned { kShift = 1, kCtrl = 2, kAlt = 4, kMeta = 8 };
Uint16 SdlModifiers(unsigned bits);

}  // namespace pc::web

#include "platform/display/web/key_codes.h"

#include <initializer_list>

namespace pc::web {
namespace {

struct Named {
  std::string_view code;
  SDL_Scancode scancode;
};

// The codes that are not a letter, a digit, a function key or a keypad digit.
constexpr Named kNamed[] = {
    {"Escape", SDL_SCANCODE_ESCAPE},
    {"Pause", SDL_SCANCODE_PAUSE},  // no PC key: the host's pause
    {"Minus", SDL_SCANCODE_MINUS},
    {"Equal", SDL_SCANCODE_EQUALS},
    {"Backspace", SDL_SCANCODE_BACKSPACE},
    {"Tab", SDL_SCANCODE_TAB},
    {"BracketLeft", SDL_SCANCODE_LEFTBRACKET},
    {"BracketRight", SDL_SCANCODE_RIGHTBRACKET},
    {"Enter", SDL_SCANCODE_RETURN},
    {"ControlLeft", SDL_SCANCODE_LCTRL},
    {"Semicolon", SDL_SCANCODE_SEMICOLON},
    {"Quote", SDL_SCANCODE_APOSTROPHE},
    {"Backquote", SDL_SCANCODE_GRAVE},
    {"ShiftLeft", SDL_SCANCODE_LSHIFT},
    {"Backslash", SDL_SCANCODE_BACKSLASH},
    {"Comma", SDL_SCANCODE_COMMA},
    {"Period", SDL_SCANCODE_PERIOD},
    {"Slash", SDL_SCANCODE_SLASH},
    {"ShiftRight", SDL_SCANCODE_RSHIFT},
    {"NumpadMultiply", SDL_SCANCODE_KP_MULTIPLY},
    {"AltLeft", SDL_SCANCODE_LALT},
    {"Space", SDL_SCANCODE_SPACE},
    {"CapsLock", SDL_SCANCODE_CAPSLOCK},
    {"NumLock", SDL_SCANCODE_NUMLOCKCLEAR},
    {"ScrollLock", SDL_SCANCODE_SCROLLLOCK},
    {"NumpadSubtract", SDL_SCANCODE_KP_MINUS},
    {"NumpadAdd", SDL_SCANCODE_KP_PLUS},
    {"NumpadDecimal", SDL_SCANCODE_KP_PERIOD},
    {"IntlBackslash", SDL_SCANCODE_NONUSBACKSLASH},
    {"NumpadEnter", SDL_SCANCODE_KP_ENTER},
    {"ControlRight", SDL_SCANCODE_RCTRL},
    {"NumpadDivide", SDL_SCANCODE_KP_DIVIDE},
    {"PrintScreen", SDL_SCANCODE_PRINTSCREEN},
    {"AltRight", SDL_SCANCODE_RALT},
    {"Home", SDL_SCANCODE_HOME},
    {"ArrowUp", SDL_SCANCODE_UP},
    {"PageUp", SDL_SCANCODE_PAGEUP},
    {"ArrowLeft", SDL_SCANCODE_LEFT},
    {"ArrowRight", SDL_SCANCODE_RIGHT},
    {"End", SDL_SCANCODE_END},
    {"ArrowDown", SDL_SCANCODE_DOWN},
    {"PageDown", SDL_SCANCODE_PAGEDOWN},
    {"Insert", SDL_SCANCODE_INSERT},
    {"Delete", SDL_SCANCODE_DELETE},
    {"MetaLeft", SDL_SCANCODE_LGUI},
    {"MetaRight", SDL_SCANCODE_RGUI},
    {"OSLeft", SDL_SCANCODE_LGUI},  // older browsers' names for the two
    {"OSRight", SDL_SCANCODE_RGUI},
    {"ContextMenu", SDL_SCANCODE_APPLICATION},
};

// "<prefix><one character>" for a character between first and last.
std::optional<int> Indexed(std::string_view code, std::string_view prefix, char first, char last) {
  if (code.size() != prefix.size() + 1 || !code.starts_with(prefix)) return std::nullopt;
  const char c = code.back();
  if (c < first || c > last) return std::nullopt;
  return c - first;
}

SDL_Scancode Offset(SDL_Scancode base, int n) { return static_cast<SDL_Scancode>(static_cast<int>(base) + n); }

bool IsLetter(std::string_view code, std::string_view letters) {
  return code.size() == 4 && code.starts_with("Key") && letters.find(code.back()) != std::string_view::npos;
}

bool IsOneOf(std::string_view code, std::initializer_list<std::string_view> codes) {
  for (std::string_view c : codes) {
    if (c == code) return true;
  }
  return false;
}

}  // namespace

bool IsBrowserShortcut(std::string_view code, unsigned modifiers) {
  const bool shift = modifiers & kShift, ctrl = modifiers & kCtrl, alt = modifiers & kAlt, meta = modifiers & kMeta;
  if (IsOneOf(code, {"MetaLeft", "MetaRight", "OSLeft", "OSRight", "ControlLeft", "ControlRight", "AltLeft", "AltRight",
                     "ShiftLeft", "ShiftRight"})) {
    return false;  // a modifier alone does nothing
  }
  // Command on a Mac: every combination is the browser's or the system's.
  if (meta) return true;
  if (ctrl && alt) return false;  // AltGr on many layouts: a character
  if (ctrl) {
    // Tabs, windows, reload, find, print, save, history, downloads,
    // bookmarks, the address bar, the page's source; with Shift, the
    // developer tools, reopening, quitting.
    if (shift && code.size() == 4 && code.starts_with("Key")) return true;
    if (IsLetter(code, "DEFGHJKLNOPRSTUW")) return true;
    if (code.starts_with("Digit")) return true;  // a tab by number; Ctrl+0, the zoom back to 100 %
    return IsOneOf(code, {"Tab", "PageUp", "PageDown", "F4", "Minus", "Equal", "NumpadAdd", "NumpadSubtract", "Numpad0",
                          "Delete"});
  }
  if (alt) {
    // Back, forward, home, the address bar and the menus, closing the window.
    return IsOneOf(code, {"ArrowLeft", "ArrowRight", "Home", "KeyD", "KeyE", "KeyF", "F4"});
  }
  // Help, find again, reload, the address bar, caret browsing, the menu, the
  // developer tools.
  return IsOneOf(code, {"F1", "F3", "F5", "F6", "F7", "F10", "F12"});
}

std::optional<SDL_Scancode> ScancodeForCode(std::string_view code) {
  if (auto n = Indexed(code, "Key", 'A', 'Z')) return Offset(SDL_SCANCODE_A, *n);
  // SDL counts the digits from 1, with 0 after 9 as on the keyboard.
  if (auto n = Indexed(code, "Digit", '0', '9')) return *n == 0 ? SDL_SCANCODE_0 : Offset(SDL_SCANCODE_1, *n - 1);
  if (auto n = Indexed(code, "Numpad", '0', '9'))
    return *n == 0 ? SDL_SCANCODE_KP_0 : Offset(SDL_SCANCODE_KP_1, *n - 1);
  if (auto n = Indexed(code, "F", '1', '9')) return Offset(SDL_SCANCODE_F1, *n);
  if (code == "F10") return SDL_SCANCODE_F10;
  if (code == "F11") return SDL_SCANCODE_F11;
  if (code == "F12") return SDL_SCANCODE_F12;
  for (const Named& n : kNamed) {
    if (n.code == code) return n.scancode;
  }
  return std::nullopt;
}

Uint16 SdlModifiers(unsigned bits) {
  unsigned mod = 0;
  if (bits & kShift) mod |= KMOD_LSHIFT;
  if (bits & kCtrl) mod |= KMOD_LCTRL;
  if (bits & kAlt) mod |= KMOD_LALT;
  if (bits & kMeta) mod |= KMOD_LGUI;
  return static_cast<Uint16>(mod);
}

PageKey PageKeys::Route(std::string_view code, bool pressed, bool repeat, unsigned modifiers,
                        bool browser_keeps_shortcuts) {
  const auto scancode = ScancodeForCode(code);
  if (!scancode) return {};
  // Its repeats and its release go where its press went, whatever the
  // modifiers are by then.
  if (pressed && !repeat) browsers_[*scancode] = browser_keeps_shortcuts && IsBrowserShortcut(code, modifiers);
  if (browsers_[*scancode]) {
    if (!pressed) browsers_[*scancode] = false;
    return {};
  }
  const display::Routed routed = router_.Route(*scancode, pressed, repeat, SdlModifiers(modifiers));
  // A PC key that the router keeps back is the rest of a hot key, and so is
  // a key that is a hot key by itself (Pause).
  const bool taken = routed.key || routed.hot || display::PcKeyFor(*scancode) || display::HotKeyFor(*scancode, 0);
  return {routed.key, routed.hot, taken};
}

}  // namespace pc::web

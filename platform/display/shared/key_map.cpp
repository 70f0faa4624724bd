/*
 * Translates SDL scancodes into PC make codes and decides whether a key event goes to the program
 * or to the host. KeyRouter::Route tries a fresh press as a hot key through HotKeyFor first, and
 * looks up what is left with PcKeyFor, in a table built at compile time. HostCommandFor turns a
 * hot key into the command for the host, where there is one. Route remembers in swallowed_ which
 * keys it took as hot keys, so it has to be given releases as well as presses.
 */
#include "platform/display/shared/key_map.h"

#include <array>

namespace pc::display {
namespace {

constexpr PcKey Main(std::uint8_t make) { return PcKey{make, false}; }
// The same make code can stand for two keys that only the prefix tells apart: 0x1C is Return from
// Main and the keypad's Enter from Ext.
constexpr PcKey Ext(std::uint8_t make) { return PcKey{make, true}; }

struct Entry {
  SDL_Scancode scancode;
  PcKey key;
};

// The order of the rows does not matter to the lookup. Two scancodes may share a make code, as
// BACKSLASH and NONUSHASH share 0x2B, but of two rows for one scancode only the later would count.
constexpr Entry kTable[] = {
    {SDL_SCANCODE_ESCAPE, Main(0x01)},
    {SDL_SCANCODE_1, Main(0x02)},
    {SDL_SCANCODE_2, Main(0x03)},
    {SDL_SCANCODE_3, Main(0x04)},
    {SDL_SCANCODE_4, Main(0x05)},
    {SDL_SCANCODE_5, Main(0x06)},
    {SDL_SCANCODE_6, Main(0x07)},
    {SDL_SCANCODE_7, Main(0x08)},
    {SDL_SCANCODE_8, Main(0x09)},
    {SDL_SCANCODE_9, Main(0x0A)},
    {SDL_SCANCODE_0, Main(0x0B)},
    {SDL_SCANCODE_MINUS, Main(0x0C)},
    {SDL_SCANCODE_EQUALS, Main(0x0D)},
    {SDL_SCANCODE_BACKSPACE, Main(0x0E)},
    {SDL_SCANCODE_TAB, Main(0x0F)},
    {SDL_SCANCODE_Q, Main(0x10)},
    {SDL_SCANCODE_W, Main(0x11)},
    {SDL_SCANCODE_E, Main(0x12)},
    {SDL_SCANCODE_R, Main(0x13)},
    {SDL_SCANCODE_T, Main(0x14)},
    {SDL_SCANCODE_Y, Main(0x15)},
    {SDL_SCANCODE_U, Main(0x16)},
    {SDL_SCANCODE_I, Main(0x17)},
    {SDL_SCANCODE_O, Main(0x18)},
    {SDL_SCANCODE_P, Main(0x19)},
    {SDL_SCANCODE_LEFTBRACKET, Main(0x1A)},
    {SDL_SCANCODE_RIGHTBRACKET, Main(0x1B)},
    {SDL_SCANCODE_RETURN, Main(0x1C)},
    {SDL_SCANCODE_LCTRL, Main(0x1D)},
    {SDL_SCANCODE_A, Main(0x1E)},
    {SDL_SCANCODE_S, Main(0x1F)},
    {SDL_SCANCODE_D, Main(0x20)},
    {SDL_SCANCODE_F, Main(0x21)},
    {SDL_SCANCODE_G, Main(0x22)},
    {SDL_SCANCODE_H, Main(0x23)},
    {SDL_SCANCODE_J, Main(0x24)},
    {SDL_SCANCODE_K, Main(0x25)},
    {SDL_SCANCODE_L, Main(0x26)},
    {SDL_SCANCODE_SEMICOLON, Main(0x27)},
    {SDL_SCANCODE_APOSTROPHE, Main(0x28)},
    {SDL_SCANCODE_GRAVE, Main(0x29)},
    {SDL_SCANCODE_LSHIFT, Main(0x2A)},
    {SDL_SCANCODE_BACKSLASH, Main(0x2B)},
    {SDL_SCANCODE_NONUSHASH, Main(0x2B)},
    {SDL_SCANCODE_Z, Main(0x2C)},
    {SDL_SCANCODE_X, Main(0x2D)},
    {SDL_SCANCODE_C, Main(0x2E)},
    {SDL_SCANCODE_V, Main(0x2F)},
    {SDL_SCANCODE_B, Main(0x30)},
    {SDL_SCANCODE_N, Main(0x31)},
    {SDL_SCANCODE_M, Main(0x32)},
    {SDL_SCANCODE_COMMA, Main(0x33)},
    {SDL_SCANCODE_PERIOD, Main(0x34)},
    {SDL_SCANCODE_SLASH, Main(0x35)},
    {SDL_SCANCODE_RSHIFT, Main(0x36)},
    {SDL_SCANCODE_KP_MULTIPLY, Main(0x37)},
    {SDL_SCANCODE_LALT, Main(0x38)},
    {SDL_SCANCODE_SPACE, Main(0x39)},
    {SDL_SCANCODE_CAPSLOCK, Main(0x3A)},
    {SDL_SCANCODE_F1, Main(0x3B)},
    {SDL_SCANCODE_F2, Main(0x3C)},
    {SDL_SCANCODE_F3, Main(0x3D)},
    {SDL_SCANCODE_F4, Main(0x3E)},
    {SDL_SCANCODE_F5, Main(0x3F)},
    {SDL_SCANCODE_F6, Main(0x40)},
    {SDL_SCANCODE_F7, Main(0x41)},
    {SDL_SCANCODE_F8, Main(0x42)},
    {SDL_SCANCODE_F9, Main(0x43)},
    {SDL_SCANCODE_F10, Main(0x44)},
    {SDL_SCANCODE_NUMLOCKCLEAR, Main(0x45)},
    {SDL_SCANCODE_SCROLLLOCK, Main(0x46)},
    {SDL_SCANCODE_KP_7, Main(0x47)},
    {SDL_SCANCODE_KP_8, Main(0x48)},
    {SDL_SCANCODE_KP_9, Main(0x49)},
    {SDL_SCANCODE_KP_MINUS, Main(0x4A)},
    {SDL_SCANCODE_KP_4, Main(0x4B)},
    {SDL_SCANCODE_KP_5, Main(0x4C)},
    {SDL_SCANCODE_KP_6, Main(0x4D)},
    {SDL_SCANCODE_KP_PLUS, Main(0x4E)},
    {SDL_SCANCODE_KP_1, Main(0x4F)},
    {SDL_SCANCODE_KP_2, Main(0x50)},
    {SDL_SCANCODE_KP_3, Main(0x51)},
    {SDL_SCANCODE_KP_0, Main(0x52)},
    {SDL_SCANCODE_KP_PERIOD, Main(0x53)},
    {SDL_SCANCODE_NONUSBACKSLASH, Main(0x56)},
    {SDL_SCANCODE_F11, Main(0x57)},
    {SDL_SCANCODE_F12, Main(0x58)},
    // The keys that send the E0h prefix.
    {SDL_SCANCODE_KP_ENTER, Ext(0x1C)},
    {SDL_SCANCODE_RCTRL, Ext(0x1D)},
    {SDL_SCANCODE_KP_DIVIDE, Ext(0x35)},
    {SDL_SCANCODE_PRINTSCREEN, Ext(0x37)},
    {SDL_SCANCODE_RALT, Ext(0x38)},
    {SDL_SCANCODE_HOME, Ext(0x47)},
    {SDL_SCANCODE_UP, Ext(0x48)},
    {SDL_SCANCODE_PAGEUP, Ext(0x49)},
    {SDL_SCANCODE_LEFT, Ext(0x4B)},
    {SDL_SCANCODE_RIGHT, Ext(0x4D)},
    {SDL_SCANCODE_END, Ext(0x4F)},
    {SDL_SCANCODE_DOWN, Ext(0x50)},
    {SDL_SCANCODE_PAGEDOWN, Ext(0x51)},
    {SDL_SCANCODE_INSERT, Ext(0x52)},
    {SDL_SCANCODE_DELETE, Ext(0x53)},
    {SDL_SCANCODE_LGUI, Ext(0x5B)},
    {SDL_SCANCODE_RGUI, Ext(0x5C)},
    {SDL_SCANCODE_APPLICATION, Ext(0x5D)},
};

// Spreads the rows into an array indexed by scancode, so that a lookup is a single access;
// scancodes without a row stay empty. As this runs at compile time, a row whose scancode lies
// outside the array would not compile.
constexpr auto kByScancode = [] {
  std::array<std::optional<PcKey>, SDL_NUM_SCANCODES> t{};
  for (const Entry& e : kTable) t[e.scancode] = e.key;
  return t;
}();

}  // namespace

std::optional<PcKey> PcKeyFor(SDL_Scancode scancode) {
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return std::nullopt;
  return kByScancode[scancode];
}

std::optional<HotKey> HotKeyFor(SDL_Scancode scancode, Uint16 modifiers) {
  // Both masks cover the left and the right key, so either one will do.
  const bool alt = modifiers & KMOD_ALT, ctrl = modifiers & KMOD_CTRL;
  if (scancode == SDL_SCANCODE_F11) return HotKey::kToggleFullscreen;
  if (alt && (scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER)) return HotKey::kToggleFullscreen;
  // With Shift as well, F1 to F3 pick and nudge the program's numbers.
  if (ctrl && (modifiers & KMOD_SHIFT)) {
    // These come before the tests for Ctrl alone, which ignore Shift: placed after them,
    // Ctrl+Shift+F2 would come out as kSlower instead of kNumberDown. Other keys fall through, so
    // Ctrl+Shift+F5 still gives kScreenshot.
    if (scancode == SDL_SCANCODE_F1) return HotKey::kNextNumber;
    if (scancode == SDL_SCANCODE_F2) return HotKey::kNumberDown;
    if (scancode == SDL_SCANCODE_F3) return HotKey::kNumberUp;
  }
  if (ctrl && scancode == SDL_SCANCODE_F5) return HotKey::kScreenshot;
  if (ctrl && scancode == SDL_SCANCODE_F6) return HotKey::kToggleRecording;
  if (scancode == SDL_SCANCODE_PAUSE || (ctrl && scancode == SDL_SCANCODE_F7)) return HotKey::kTogglePause;
  if (ctrl && scancode == SDL_SCANCODE_F8) return HotKey::kStep;
  if (ctrl && scancode == SDL_SCANCODE_F9) return HotKey::kRestart;
  if (ctrl && scancode == SDL_SCANCODE_F2) return HotKey::kSlower;
  if (ctrl && scancode == SDL_SCANCODE_F3) return HotKey::kFaster;
  if (ctrl && scancode == SDL_SCANCODE_F4) return HotKey::kDefaultSpeed;

  return std::nullopt;
}

std::optional<HostCommand> HostCommandFor(HotKey hot) {
  switch (hot) {
    // Has no command for the host and comes back as nullopt, so the caller has to act on the hot
    // key itself.
    case HotKey::kToggleFullscreen: break;
    case HotKey::kScreenshot: return HostCommand::kScreenshot;
    case HotKey::kToggleRecording: return HostCommand::kToggleRecording;
    case HotKey::kTogglePause: return HostCommand::kTogglePause;
    case HotKey::kStep: return HostCommand::kStep;
    case HotKey::kSlower: return HostCommand::kSlower;
    case HotKey::kFaster: return HostCommand::kFaster;
    case HotKey::kDefaultSpeed: return HostCommand::kDefaultSpeed;
    case HotKey::kRestart: return HostCommand::kRestart;
    case HotKey::kNextNumber: return HostCommand::kNextNumber;
    case HotKey::kNumberDown: return HostCommand::kNumberDown;
    case HotKey::kNumberUp: return HostCommand::kNumberUp;
  }
  return std::nullopt;
}

Routed KeyRouter::Route(SDL_Scancode scancode, bool pressed, bool repeat, Uint16 modifiers) {
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return {};
  // Only a fresh press can become a hot key. If F5 is already held when Ctrl goes down, its
  // repeats still go to the program, which has seen the key pressed.
  if (pressed && !repeat && !swallowed_[scancode]) {
    if (auto hot = HotKeyFor(scancode, modifiers)) {
      swallowed_[scancode] = true;
      return {std::nullopt, hot};
    }
  }
  // The rest of a hot key's life is hidden from the program. After Ctrl+F5, the repeats of F5
  // return nothing, and its release clears the flag and returns nothing too, even if Ctrl was let
  // go first; otherwise the program would see a release without a press.
  if (swallowed_[scancode]) {
    if (!pressed) swallowed_[scancode] = false;
    return {};
  }
  const auto key = PcKeyFor(scancode);
  if (!key) return {};
  // Repeats of an ordinary key arrive here as well and are passed on as further presses.
  return {KeyEvent{*key, pressed}, std::nullopt};
}

}  // namespace pc::display

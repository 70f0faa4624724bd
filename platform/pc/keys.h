// The PC keyboard: set-1 scan codes, and the keys that the BIOS turns into
// keyboard-queue entries.
//
// One table serves every backend: a backend only has to name the physical key
// that went down or up; the emulated BIOS keyboard handler (Machine) decides
// which character code and scan code enter the queue, from the state of the
// Shift, Ctrl, Alt and Caps Lock keys, as the real one does.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// A physical key: its set-1 make code, and whether it sends the E0h prefix
// (the grey cursor block, right Ctrl and Alt, keypad Enter and slash).
struct PcKey {
  std::uint8_t make = 0;
  bool extended = false;
  friend constexpr bool operator==(const PcKey&, const PcKey&) = default;
};

inline constexpr std::uint8_t kBreakBit = 0x80;
inline constexpr std::uint8_t kExtendedPrefix = 0xE0;

namespace keys {
inline constexpr PcKey kEsc{0x01};
inline constexpr PcKey kBackspace{0x0E};
inline constexpr PcKey kTab{0x0F};
inline constexpr PcKey kEnter{0x1C};
inline constexpr PcKey kLeftCtrl{0x1D};
inline constexpr PcKey kLeftShift{0x2A};
inline constexpr PcKey kZ{0x2C};  // with Ctrl, the stop key of a terminal
inline constexpr PcKey kC{0x2E};  // with Ctrl, the interrupt key
inline constexpr PcKey kRightShift{0x36};
inline constexpr PcKey kLeftAlt{0x38};
inline constexpr PcKey kSpace{0x39};
inline constexpr PcKey kCapsLock{0x3A};
inline constexpr PcKey kF1{0x3B};  // F1..F10 are 3Bh..44h
inline constexpr PcKey kNumLock{0x45};
inline constexpr PcKey kScrollLock{0x46};
inline constexpr PcKey kF11{0x57};
inline constexpr PcKey kF12{0x58};
inline constexpr PcKey kKeypadEnter{0x1C, true};
inline constexpr PcKey kRightCtrl{0x1D, true};
inline constexpr PcKey kKeypadSlash{0x35, true};
inline constexpr PcKey kRightAlt{0x38, true};
inline constexpr PcKey kHome{0x47, true};
inline constexpr PcKey kUp{0x48, true};
inline constexpr PcKey kPgUp{0x49, true};
inline constexpr PcKey kLeft{0x4B, true};
inline constexpr PcKey kRight{0x4D, true};
inline constexpr PcKey kEnd{0x4F, true};
inline constexpr PcKey kDown{0x50, true};
inline constexpr PcKey kPgDn{0x51, true};
inline constexpr PcKey kIns{0x52, true};
inline constexpr PcKey kDel{0x53, true};
constexpr PcKey F(int n) { return PcKey{static_cast<std::uint8_t>(n <= 10 ? 0x3A + n : 0x56 + (n - 10))}; }
}  // namespace keys

// The key that types an ASCII character (0x20..0x7E, plus Enter, Tab, Esc
// and Backspace), and whether Shift must be held for it.
struct TypedChar {
  PcKey key;
  bool shift = false;
};
std::optional<TypedChar> KeyForChar(char c);

// What the key gives without modifiers and with Shift, 0 where it has no
// character (function keys, cursor keys, modifiers).
std::uint8_t UnshiftedChar(PcKey key);
std::uint8_t ShiftedChar(PcKey key);

// A key press or release, as a backend reports it.
struct KeyEvent {
  PcKey key;
  bool pressed = true;
  friend constexpr bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// The bytes the keyboard controller delivers for an event: [E0h,] make or
// make + 80h.
std::vector<std::uint8_t> ScanBytes(KeyEvent event);

// The events that type a key by name, pressed and released: a single
// printable character ("a", "A", "?"), or one of Enter, Esc, Space, Tab,
// Backspace, Comma, F1..F12, Up, Down, Left, Right, Home, End, PgUp, PgDn,
// Ins, Del. A character that needs Shift is typed with Shift held around it.
std::optional<std::vector<KeyEvent>> EventsForKeyName(std::string_view name);

// A comma-separated list of key names. On failure, the offending name is put
// into *bad_name (when given).
std::optional<std::vector<KeyEvent>> ParseKeyList(std::string_view list, std::string* bad_name = nullptr);

// The key names accepted besides single characters, for --help.
std::span<const std::string_view> NamedKeys();

}  // namespace pc

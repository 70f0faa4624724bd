/*
 * Translates between characters, key names and set-1 key events with constant tables built at
 * compile time. The main-block table is read both ways: by make code for what a key gives, and by
 * search for the key that types a character. A key name is tried in the name table first and then,
 * if it is a single character, through that search. A key list joins the events of its names in
 * order.
 */
#include "platform/pc/keys.h"

#include <array>
#include <cstddef>

using namespace std::literals;

namespace pc {
namespace {

// Characters of the main block, indexed by make code: unshifted and shifted
// (US layout).
struct CharPair {
  std::uint8_t plain, shifted;
};

// Covers make codes 0 to 39h. Codes that no row fills, such as 1Dh and 2Ah, stay 0, which means no
// character.
constexpr std::array<CharPair, 0x3A> kMainBlock = [] {
  std::array<CharPair, 0x3A> t{};
  auto row = [&t](std::uint8_t first, std::string_view plain, std::string_view shifted) {
    for (std::size_t i = 0; i < plain.size(); ++i) {
      t[first + i] = {static_cast<std::uint8_t>(plain[i]), static_cast<std::uint8_t>(shifted[i])};
    }
  };
  row(0x01, "\x1b"sv, "\x1b"sv);
  row(0x02, "1234567890-="sv, "!@#$%^&*()_+"sv);
  // The sv suffix keeps the embedded zero, so both strings have length 2 and Shift+Tab gets no
  // character.
  row(0x0E, "\b\t"sv, "\b\0"sv);
  row(0x10, "qwertyuiop[]"sv, "QWERTYUIOP{}"sv);
  row(0x1C, "\r"sv, "\r"sv);
  row(0x1E, "asdfghjkl;'`"sv, "ASDFGHJKL:\"~"sv);
  row(0x2B, "\\zxcvbnm,./"sv, "|ZXCVBNM<>?"sv);
  row(0x37, "*"sv, "*"sv);
  row(0x39, " "sv, " "sv);
  return t;
}();

struct Named {
  std::string_view name;
  PcKey key;
};

constexpr Named kNamed[] = {
    {"Enter", keys::kEnter},
    {"Esc", keys::kEsc},
    {"Space", keys::kSpace},
    {"Tab", keys::kTab},
    {"Backspace", keys::kBackspace},
    {"Comma", PcKey{0x33}},
    {"F1", keys::F(1)},
    {"F2", keys::F(2)},
    {"F3", keys::F(3)},
    {"F4", keys::F(4)},
    {"F5", keys::F(5)},
    {"F6", keys::F(6)},
    {"F7", keys::F(7)},
    {"F8", keys::F(8)},
    {"F9", keys::F(9)},
    {"F10", keys::F(10)},
    {"F11", keys::kF11},
    {"F12", keys::kF12},
    {"Up", keys::kUp},
    {"Down", keys::kDown},
    {"Left", keys::kLeft},
    {"Right", keys::kRight},
    {"Home", keys::kHome},
    {"End", keys::kEnd},
    {"PgUp", keys::kPgUp},
    {"PgDn", keys::kPgDn},
    {"Ins", keys::kIns},
    {"Del", keys::kDel},
};

constexpr std::array<std::string_view, std::size(kNamed)> kNames = [] {
  std::array<std::string_view, std::size(kNamed)> n{};
  for (std::size_t i = 0; i < n.size(); ++i) n[i] = kNamed[i].name;
  return n;
}();

}  // namespace

std::uint8_t UnshiftedChar(PcKey key) {
  // Extended keys share make codes with the main block, so the table would give wrong characters
  // for them: an extended 37h would read as '*'.
  if (key.extended) {
    if (key == keys::kKeypadEnter) return '\r';
    if (key == keys::kKeypadSlash) return '/';
    return 0;
  }
  return key.make < kMainBlock.size() ? kMainBlock[key.make].plain : 0;
}

std::uint8_t ShiftedChar(PcKey key) {
  if (key.extended) return UnshiftedChar(key);
  return key.make < kMainBlock.size() ? kMainBlock[key.make].shifted : 0;
}

std::optional<TypedChar> KeyForChar(char c) {
  const auto u = static_cast<std::uint8_t>(c);
  for (std::size_t make = 1; make < kMainBlock.size(); ++make) {
    // Without this skip '*' would be found here; instead the second pass finds it as Shift with
    // make 09h, the 8 key.
    if (make == 0x37) continue;  // keypad '*': the main block has its own
    if (kMainBlock[make].plain == u) return TypedChar{PcKey{static_cast<std::uint8_t>(make)}, false};
  }
  for (std::size_t make = 1; make < kMainBlock.size(); ++make) {
    if (make == 0x37) continue;
    if (kMainBlock[make].shifted == u && u != 0) return TypedChar{PcKey{static_cast<std::uint8_t>(make)}, true};
  }
  return std::nullopt;
}

std::vector<std::uint8_t> ScanBytes(KeyEvent event) {
  std::vector<std::uint8_t> bytes;
  if (event.key.extended) bytes.push_back(kExtendedPrefix);
  // Releasing Up, for example, gives E0h, C8h, as 48h with the break bit set is C8h.
  bytes.push_back(event.pressed ? event.key.make : static_cast<std::uint8_t>(event.key.make | kBreakBit));
  return bytes;
}

std::optional<std::vector<KeyEvent>> EventsForKeyName(std::string_view name) {
  for (const auto& n : kNamed) {
    if (n.name == name) return std::vector<KeyEvent>{{n.key, true}, {n.key, false}};
  }
  // A comma separates names in a list and a space is hard to see, so both are typed by name only.
  if (name.size() == 1 && name[0] > 0x20 && name[0] < 0x7F && name[0] != ',') {
    const auto typed = KeyForChar(name[0]);
    if (!typed) return std::nullopt;
    if (!typed->shift) return std::vector<KeyEvent>{{typed->key, true}, {typed->key, false}};
    return std::vector<KeyEvent>{
        {keys::kLeftShift, true}, {typed->key, true}, {typed->key, false}, {keys::kLeftShift, false}};
  }
  return std::nullopt;
}

// Stops at the first bad name and drops the events gathered so far. Empty names are bad too, so
// "a," fails with an empty *bad_name.
std::optional<std::vector<KeyEvent>> ParseKeyList(std::string_view list, std::string* bad_name) {
  std::vector<KeyEvent> events;
  for (;;) {
    const auto comma = list.find(',');
    const auto name = list.substr(0, comma);
    auto typed = EventsForKeyName(name);
    if (!typed) {
      if (bad_name) *bad_name = std::string(name);
      return std::nullopt;
    }
    events.insert(events.end(), typed->begin(), typed->end());
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return events;
}

std::span<const std::string_view> NamedKeys() { return kNames; }

}  // namespace pc

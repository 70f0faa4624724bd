/*
 * Lookups and small parsers that keep no state: a piece of a sequence goes in, a PC key or nothing
 * comes out. Characters and control codes end in ForCharacter, which gets the key and its Shift
 * from KeyForChar; other numbers and letters go through switches. The functions on parameters look
 * only at the text, to split it, check its shape or tell which family of sequences it belongs to.
 */
#include "platform/display/terminal/key_forms.h"

#include <algorithm>
#include <iterator>

namespace pc::terminal::key_forms {

std::optional<TerminalKey> ForCharacter(long codepoint, std::uint8_t modifiers) {
  // Checked before the narrowing below: 141h cut to a char would read as 'A'.
  if (codepoint < 0x20 || codepoint > 0x7E) return std::nullopt;
  char c = static_cast<char>(codepoint);
  // Ctrl with a letter arrives as the letter; its case says nothing.
  if ((modifiers & kCtrl) && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const auto typed = KeyForChar(c);
  if (!typed) return std::nullopt;
  return TerminalKey{typed->key, static_cast<std::uint8_t>(modifiers | (typed->shift ? kShift : 0))};
}

std::optional<TerminalKey> ForCode(long code, std::uint8_t modifiers) {
  const auto with = [modifiers](PcKey key, std::uint8_t extra = 0) {
    return TerminalKey{key, static_cast<std::uint8_t>(modifiers | extra)};
  };
  switch (code) {
    case 0: return with(keys::kSpace, kCtrl);
    case 9: return with(keys::kTab);
    case 13: return with(keys::kEnter);
    case 27: return with(keys::kEsc);
    case 127: return with(keys::kBackspace);  // what many terminals send for it
    default: break;
  }
  if (code >= 1 && code <= 26) return ForCharacter(code + 'a' - 1, static_cast<std::uint8_t>(modifiers | kCtrl));
  if (code >= 28 && code <= 31) return ForCharacter(code + 0x40, static_cast<std::uint8_t>(modifiers | kCtrl));
  return ForCharacter(code, modifiers);
}

// Adding 7 is subtracting 1 modulo 8 without going below zero: 5 gives 12 & 7 = 4, Ctrl alone.
// Higher bits are dropped, so 9 gives 0.
std::uint8_t LegacyModifiers(long m) { return static_cast<std::uint8_t>(static_cast<unsigned long>(m + 7) & 7); }

std::optional<TerminalKey> FunctionKey(long n) {
  // One entry for each twelve keys: 27 is 26 % 12 + 1 = F3 in bank 26 / 12 = 2, with Ctrl. The
  // bound below follows the table's size, so 72 is the last number taken.
  static constexpr std::uint8_t kBanks[] = {0, kShift, kCtrl, kCtrl | kShift, kAlt, kAlt | kShift};
  if (n < 1 || n > 12 * static_cast<long>(std::size(kBanks))) return std::nullopt;
  return TerminalKey{keys::F(static_cast<int>((n - 1) % 12 + 1)), kBanks[(n - 1) / 12]};
}

std::optional<TerminalKey> LegacyTilde(long n) {
  // The numbering skips 16, 22, 27 and 30, so each group of function keys subtracts one more than
  // the group before. 25 - 12 = 13, which FunctionKey reads as Shift with F1.
  switch (n) {
    case 1:
    case 7: return TerminalKey{keys::kHome};  // Find, and rxvt's Home: where the PC has Home
    case 2: return TerminalKey{keys::kIns};
    case 3: return TerminalKey{keys::kDel};
    case 4:
    case 8: return TerminalKey{keys::kEnd};  // Select, and rxvt's End
    case 5: return TerminalKey{keys::kPgUp};
    case 6: return TerminalKey{keys::kPgDn};
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return FunctionKey(n - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return FunctionKey(n - 11);
    case 23:
    case 24:
    case 25:
    case 26: return FunctionKey(n - 12);
    case 28:
    case 29: return FunctionKey(n - 13);
    case 31:
    case 32:
    case 33:
    case 34: return FunctionKey(n - 14);
    default: return std::nullopt;
  }
}

// Gives the key without modifiers. Unlike LegacyTilde it has nothing for 1 and 4, and it stops at
// F12.
std::optional<PcKey> ForTilde(long n) {
  switch (n) {
    case 2: return keys::kIns;
    case 3: return keys::kDel;
    case 5: return keys::kPgUp;
    case 6: return keys::kPgDn;
    case 7: return keys::kHome;
    case 8: return keys::kEnd;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return keys::F(static_cast<int>(n - 10));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return keys::F(static_cast<int>(n - 11));
    case 23: return keys::kF11;
    case 24: return keys::kF12;
    default: return std::nullopt;
  }
}

std::optional<PcKey> ForLetter(char final_byte) {
  switch (final_byte) {
    case 'A': return keys::kUp;
    case 'B': return keys::kDown;
    case 'C': return keys::kRight;
    case 'D': return keys::kLeft;
    case 'H': return keys::kHome;
    case 'F': return keys::kEnd;
    case 'P': return keys::F(1);
    case 'Q': return keys::F(2);
    case 'R': return keys::F(3);
    case 'S': return keys::F(4);
    default: return std::nullopt;
  }
}

bool IsKeyAfterSs3(char c) {
  return std::string_view("ABCDEFHPQRSMXjklmnopqrstuvwxy").find(c) != std::string_view::npos;
}

std::optional<TerminalKey> Ss3Key(char c) {
  if (c == 'M') return TerminalKey{keys::kEnter};
  if (c == 'X') return ForCharacter('=', 0);
  // The string has one character for each letter from j to y, in order: 'p' - 'j' is 6, which
  // picks '0'.
  if (c >= 'j' && c <= 'y') return ForCharacter("*+,-./0123456789"[c - 'j'], 0);
  if (auto key = ForLetter(c)) return TerminalKey{*key};
  return std::nullopt;
}

std::optional<TerminalKey> ForKittyCode(long code) {
  switch (code) {
    case 27: return TerminalKey{keys::kEsc};
    case 13: return TerminalKey{keys::kEnter};
    case 9: return TerminalKey{keys::kTab};
    case 127:
    case 8: return TerminalKey{keys::kBackspace};
    case 57414: return TerminalKey{keys::kKeypadEnter};
    case 57410: return TerminalKey{keys::kKeypadSlash};
    case 57411: return TerminalKey{PcKey{0x37}};
    case 57412: return TerminalKey{PcKey{0x4A}};
    case 57413: return TerminalKey{PcKey{0x4E}};
    case 57441: return TerminalKey{keys::kLeftShift};
    case 57442: return TerminalKey{keys::kLeftCtrl};
    case 57443: return TerminalKey{keys::kLeftAlt};
    case 57447: return TerminalKey{keys::kRightShift};
    case 57448: return TerminalKey{keys::kRightCtrl};
    case 57449: return TerminalKey{keys::kRightAlt};
    case 57358: return TerminalKey{keys::kCapsLock};
    case 57359: return TerminalKey{keys::kScrollLock};
    case 57360: return TerminalKey{keys::kNumLock};
    default: break;
  }
  if (code >= 57399 && code <= 57408) {  // keypad digits: as the main ones
    return ForCharacter('0' + (code - 57399), 0);
  }
  // Folded to lower case so that ForCharacter adds no Shift: 65 becomes 97, the plain key of 'a'.
  if (code >= 'A' && code <= 'Z') code += 'a' - 'A';
  return ForCharacter(code, 0);
}

std::vector<std::vector<long>> Fields(std::string_view params) {
  // Starts with one missing number, so even empty parameters give a field to read. "1;2:3" becomes
  // {1} {2, 3}, and ";5" becomes {-1} {5}; other characters are passed over.
  std::vector<std::vector<long>> fields(1, std::vector<long>(1, -1));
  for (char c : params) {
    if (c == ';') {
      fields.emplace_back(1, -1);
    } else if (c == ':') {
      fields.back().push_back(-1);
    } else if (c >= '0' && c <= '9') {
      long& v = fields.back().back();
      // The first digit replaces the -1. The cap keeps the next multiplication by ten within a
      // 32-bit long, however many digits come.
      v = std::min<long>((v < 0 ? 0 : v) * 10 + (c - '0'), 1 << 24);
    }
  }
  return fields;
}

bool PlausibleParameters(std::string_view params) {
  if (params.size() > 32) return false;
  std::size_t digits = 0;
  for (char c : params) {
    digits = c >= '0' && c <= '9' ? digits + 1 : 0;
    if (digits > 6) return false;
  }
  return true;
}

// Empty parameters give an empty list, not nullopt. "1;5" gives 1 and 5, while ";5", "1;;5" and
// "1;" are refused, as each field needs a digit.
std::optional<std::vector<long>> KeyNumbers(std::string_view params) {
  std::vector<long> numbers;
  bool digit = false;  // the current field has one
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      if (numbers.empty()) numbers.push_back(0);
      numbers.back() = std::min<long>(numbers.back() * 10 + (c - '0'), 1 << 24);
      digit = true;
    } else if (c == ';' && digit && numbers.size() < 3) {
      numbers.push_back(0);
      digit = false;
    } else {
      return std::nullopt;
    }
  }
  if (!numbers.empty() && !digit) return std::nullopt;
  return numbers;
}

bool IsOwnSequence(std::string_view params, char final_byte) {
  if (!params.empty() && (params[0] == '?' || params[0] == '>' || params[0] == '<' || params[0] == '=')) {
    return final_byte == 'u';  // a reply about the keyboard protocol
  }
  // "1;5:3A" ends in a letter that the older sequences use too, so the colon decides.
  return final_byte == 'u' || params.find(':') != std::string_view::npos;
}

bool OpensString(char c) { return c == 'P' || c == 'X' || c == ']' || c == '^' || c == '_'; }
// Each value is a character of OpensString plus 40h ('P' is 50h, so 90h), and the two lists must
// change together. The parameter is unsigned because a signed char would never equal these values.
bool OpensStringC1(unsigned char c) { return c == 0x90 || c == 0x98 || c == 0x9D || c == 0x9E || c == 0x9F; }

}  // namespace pc::terminal::key_forms

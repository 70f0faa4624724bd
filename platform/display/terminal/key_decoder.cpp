#include "platform/display/terminal/key_decoder.h"

#include <cstring>
#include <type_traits>

#include <termkey.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>

namespace pc::terminal {
namespace {

constexpr char kEsc = '\x1b';

std::uint8_t ModifiersOf(int termkey_mods) {
  std::uint8_t m = 0;
  if (termkey_mods & TERMKEY_KEYMOD_SHIFT) m |= kShift;
  if (termkey_mods & TERMKEY_KEYMOD_ALT) m |= kAlt;
  if (termkey_mods & TERMKEY_KEYMOD_CTRL) m |= kCtrl;
  return m;
}

// A character, as the key that types it (with Shift where it needs it).
std::optional<TerminalKey> ForCharacter(long codepoint, std::uint8_t modifiers) {
  if (codepoint < 0x20 || codepoint > 0x7E) return std::nullopt;
  char c = static_cast<char>(codepoint);
  // Ctrl with a letter arrives as the letter; its case says nothing.
  if ((modifiers & kCtrl) && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const auto typed = KeyForChar(c);
  if (!typed) return std::nullopt;
  return TerminalKey{typed->key, static_cast<std::uint8_t>(modifiers | (typed->shift ? kShift : 0))};
}

std::optional<PcKey> ForSymbol(TermKeySym sym) {
  switch (sym) {
    case TERMKEY_SYM_BACKSPACE: return keys::kBackspace;
    case TERMKEY_SYM_DEL: return keys::kBackspace;  // what many terminals send for it
    case TERMKEY_SYM_TAB: return keys::kTab;
    case TERMKEY_SYM_ENTER: return keys::kEnter;
    case TERMKEY_SYM_ESCAPE: return keys::kEsc;
    case TERMKEY_SYM_SPACE: return keys::kSpace;
    case TERMKEY_SYM_UP: return keys::kUp;
    case TERMKEY_SYM_DOWN: return keys::kDown;
    case TERMKEY_SYM_LEFT: return keys::kLeft;
    case TERMKEY_SYM_RIGHT: return keys::kRight;
    case TERMKEY_SYM_INSERT: return keys::kIns;
    case TERMKEY_SYM_DELETE: return keys::kDel;
    case TERMKEY_SYM_PAGEUP: return keys::kPgUp;
    case TERMKEY_SYM_PAGEDOWN: return keys::kPgDn;
    case TERMKEY_SYM_HOME: case TERMKEY_SYM_FIND: return keys::kHome;  // Find and Select: where the
    case TERMKEY_SYM_END: case TERMKEY_SYM_SELECT: return keys::kEnd;   // PC has Home and End
    case TERMKEY_SYM_KPENTER: return keys::kKeypadEnter;
    case TERMKEY_SYM_KPDIV: return keys::kKeypadSlash;
    case TERMKEY_SYM_KPMULT: return PcKey{0x37};
    case TERMKEY_SYM_KPMINUS: return PcKey{0x4A};
    case TERMKEY_SYM_KPPLUS: return PcKey{0x4E};
    default: return std::nullopt;
  }
}

std::optional<TerminalKey> FromLibrary(const TermKeyKey& k) {
  const std::uint8_t mods = ModifiersOf(k.modifiers);
  // Some replies come back with a type outside the enumeration: read it as
  // the integer it is.
  std::underlying_type_t<TermKeyType> type;
  static_assert(sizeof type == sizeof k.type);
  std::memcpy(&type, &k.type, sizeof type);
  switch (type) {
    case TERMKEY_TYPE_UNICODE:
      return ForCharacter(k.code.codepoint, mods);
    case TERMKEY_TYPE_FUNCTION:
      // Terminal descriptions number the function keys with Shift from 13 on,
      // with Ctrl from 25, with Ctrl and Shift from 37.
      if (k.code.number >= 1 && k.code.number <= 48) {
        static constexpr std::uint8_t kBanks[4] = {0, kShift, kCtrl, kCtrl | kShift};
        const int bank = (k.code.number - 1) / 12;
        return TerminalKey{keys::F((k.code.number - 1) % 12 + 1), static_cast<std::uint8_t>(mods | kBanks[bank])};
      }
      return std::nullopt;
    case TERMKEY_TYPE_KEYSYM:
      if (auto key = ForSymbol(k.code.sym)) return TerminalKey{*key, mods};
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// Keys of the kitty protocol's "CSI number ~" form, and its own numbers for
// keys without a character.
std::optional<PcKey> ForTilde(long n) {
  switch (n) {
    case 2: return keys::kIns;
    case 3: return keys::kDel;
    case 5: return keys::kPgUp;
    case 6: return keys::kPgDn;
    case 7: return keys::kHome;
    case 8: return keys::kEnd;
    case 11: case 12: case 13: case 14: case 15: return keys::F(static_cast<int>(n - 10));
    case 17: case 18: case 19: case 20: case 21: return keys::F(static_cast<int>(n - 11));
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

std::optional<TerminalKey> ForKittyCode(long code) {
  switch (code) {
    case 27: return TerminalKey{keys::kEsc};
    case 13: return TerminalKey{keys::kEnter};
    case 9: return TerminalKey{keys::kTab};
    case 127: case 8: return TerminalKey{keys::kBackspace};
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
  if (code >= 'A' && code <= 'Z') code += 'a' - 'A';
  return ForCharacter(code, 0);
}

// Splits "a:b;c" into fields of sub-fields; a missing number reads as -1.
std::vector<std::vector<long>> Fields(std::string_view params) {
  std::vector<std::vector<long>> fields(1, std::vector<long>(1, -1));
  for (char c : params) {
    if (c == ';') {
      fields.emplace_back(1, -1);
    } else if (c == ':') {
      fields.back().push_back(-1);
    } else if (c >= '0' && c <= '9') {
      long& v = fields.back().back();
      v = std::min<long>((v < 0 ? 0 : v) * 10 + (c - '0'), 1 << 24);
    }
  }
  return fields;
}

// The second byte of a UTF-8 character that is neither overlong nor a
// surrogate nor beyond U+10FFFF.
bool SecondByteFits(char lead, unsigned char second) {
  switch (static_cast<unsigned char>(lead)) {
    case 0xE0: return second >= 0xA0;
    case 0xED: return second < 0xA0;
    case 0xF0: return second >= 0x90;
    case 0xF4: return second < 0x90;
    default: return true;
  }
}

// Parameters as a key sends them: short, with small numbers. The library
// reads longer ones past its limits.
bool PlausibleParameters(std::string_view params) {
  if (params.size() > 32) return false;
  std::size_t digits = 0;
  for (char c : params) {
    digits = c >= '0' && c <= '9' ? digits + 1 : 0;
    if (digits > 6) return false;
  }
  return true;
}

// Where the control string that starts rest ends (past its terminator, ST),
// or npos.
std::size_t StringEnd(std::string_view rest) {
  const std::size_t st = rest.find("\x1b\\", 2);
  return st == std::string_view::npos ? st : st + 2;
}

constexpr std::size_t kLongestString = 4096;

// The control sequences a key sends, in the forms the library reads; nothing
// else reaches it. A cursor, F1-F4 or keypad key: a letter, bare or after
// "1;modifiers". An editing or function key: "number~" or
// "number;modifiers~". A character with modifiers (xterm's
// modifyOtherKeys): "27;modifiers;code~".
bool KeySends(std::string_view params, char final_byte) {
  std::array<long, 3> numbers{};
  std::size_t count = 0;
  bool digit = false;  // the current field has one
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      if (count == 0) count = 1;
      numbers[count - 1] = std::min<long>(numbers[count - 1] * 10 + (c - '0'), 1 << 24);
      digit = true;
    } else if (c == ';' && digit && count < numbers.size()) {
      ++count;
      digit = false;
    } else {
      return false;  // a private marker, a sub-field, a field too many
    }
  }
  if (count > 0 && !digit) return false;  // an empty last field
  if (std::string_view("ABCDEFHPQRSZ").find(final_byte) != std::string_view::npos) {
    return count == 0 || (count == 2 && numbers[0] == 1);
  }
  if (final_byte == '~') return count == 1 || count == 2 || (count == 3 && numbers[0] == 27);
  return false;
}

// The third byte of "Esc O" that makes it a key: a cursor or F1-F4 key, or a
// key of the keypad in application mode.
bool IsKeyAfterSs3(char c) {
  return std::string_view("ABCDEFHPQRSMXjklmnopqrstuvwxy").find(c) != std::string_view::npos;
}

bool IsOwnSequence(std::string_view params, char final_byte) {
  if (!params.empty() && (params[0] == '?' || params[0] == '>' || params[0] == '<' || params[0] == '=')) {
    return final_byte == 'u';  // a reply about the keyboard protocol
  }
  return final_byte == 'u' || params.find(':') != std::string_view::npos;
}

}  // namespace

KeyDecoder::KeyDecoder(const char* term) {
  const int flags = TERMKEY_FLAG_NOTERMIOS | TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_CONVERTKP | TERMKEY_FLAG_CTRLC;
  if (term && *term) tk_ = termkey_new_abstract(term, flags);
  if (!tk_) tk_ = termkey_new_abstract("xterm", flags);
  if (!tk_) throw std::runtime_error("cannot set up the key decoder");
  termkey_set_canonflags(tk_, termkey_get_canonflags(tk_) | TERMKEY_CANON_DELBS);
}

KeyDecoder::~KeyDecoder() { termkey_destroy(tk_); }

void KeyDecoder::Push(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t taken = termkey_push_bytes(tk_, bytes.data(), bytes.size());
    if (taken == 0 || taken == static_cast<std::size_t>(-1)) {
      // The library's buffer is full: take out what it has.
      Drain(true);
      if (termkey_push_bytes(tk_, bytes.data(), 1) != 1) return;
      bytes.remove_prefix(1);
      continue;
    }
    bytes.remove_prefix(taken);
    Drain(false);
  }
}

void KeyDecoder::Drain(bool force) {
  for (;;) {
    TermKeyKey key{};
    const TermKeyResult r = force ? termkey_getkey_force(tk_, &key) : termkey_getkey(tk_, &key);
    if (r == TERMKEY_RES_KEY) {
      if (auto k = FromLibrary(key)) out_.push_back(*k);
      continue;
    }
    library_waiting_ = r == TERMKEY_RES_AGAIN;
    return;
  }
}

void KeyDecoder::Feed(std::string_view bytes) {
  pending_.append(bytes);
  std::string_view rest = pending_;
  while (!rest.empty()) {
    if (rest[0] != kEsc) {
      const std::size_t esc = std::min(rest.find(kEsc), rest.size());
      // Only whole, well-formed UTF-8 characters reach the library: it would
      // take a stray 8-bit control code (9Bh, 8Fh) for CSI or SS3, and it
      // fails on some of those. Anything else is dropped.
      std::string run;
      for (char ch : rest.substr(0, esc)) {
        const auto c = static_cast<unsigned char>(ch);
        if (!utf8_partial_.empty()) {
          if (c >= 0x80 && c < 0xC0 && (utf8_partial_.size() > 1 || SecondByteFits(utf8_partial_[0], c))) {
            utf8_partial_ += ch;
            if (utf8_partial_.size() == utf8_length_) {
              run += utf8_partial_;
              utf8_partial_.clear();
            }
            continue;
          }
          utf8_partial_.clear();  // cut short: drop it and read this byte afresh
        }
        if (c < 0x80) {
          run += ch;
        } else if (c >= 0xC2 && c <= 0xF4) {
          utf8_length_ = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
          utf8_partial_ = ch;
        }
      }
      Push(run);
      rest.remove_prefix(esc);
      continue;
    }
    utf8_partial_.clear();
    if (rest.size() == 1) break;  // a lone Esc, or the start of a sequence
    if (rest[1] == '_' && (rest.size() < 3 || rest[2] == 'G')) {
      // A kitty graphics reply (to the query at start), never a key: skipped
      // up to its terminator. Alt with "_" before anything else is the key at
      // once, below; alone, it is held as a reply may start so (Flush).
      const std::size_t end = StringEnd(rest);
      if (end == std::string_view::npos) {
        if (rest.size() > kLongestString) rest = {};  // no terminal sends that: drop it
        break;
      }
      rest.remove_prefix(end);
      continue;
    }
    if (rest[1] == 'O') {  // SS3: a key when a key's byte follows, else Alt with 'O'
      if (rest.size() == 2) break;
      const bool key = IsKeyAfterSs3(rest[2]);
      Push(rest.substr(0, key ? 3 : 2));
      if (!key) Drain(true);  // taken alone, so that the library never joins the byte to it
      rest.remove_prefix(key ? 3 : 2);
      continue;
    }
    if (rest[1] != '[') {
      if (rest[1] >= 0x20 && rest[1] <= 0x7E) {  // Alt with a character
        Push(rest.substr(0, 2));
        rest.remove_prefix(2);
      } else {
        // Esc before a control byte: the Esc key, taken at once so that the
        // library never joins it to what follows.
        Push(rest.substr(0, 1));
        Drain(true);
        rest.remove_prefix(1);
      }
      continue;
    }
    if (rest.size() >= 3 && rest[2] == '[') {  // the Linux console's F1 to F5: "Esc [ [" and A to E
      if (rest.size() == 3) break;
      if (rest[3] >= 'A' && rest[3] <= 'E') {
        Drain(true);
        out_.push_back(TerminalKey{keys::F(rest[3] - 'A' + 1)});
        rest.remove_prefix(4);
      } else {
        rest.remove_prefix(3);  // no key: what follows is read afresh
      }
      continue;
    }
    // A control sequence: parameter and intermediate bytes, then a final byte.
    std::size_t i = 2;
    while (i < rest.size() && rest[i] >= 0x20 && rest[i] <= 0x3F) ++i;
    if (i == rest.size()) {
      if (i > 64) rest = {};  // no terminal sends that: drop it
      break;
    }
    const char final_byte = rest[i];
    const std::string_view params = rest.substr(2, i - 2);
    if (final_byte < 0x40 || final_byte > 0x7E) {
      rest.remove_prefix(i);  // a broken sequence: what follows is read afresh
      continue;
    }
    const bool intermediates = std::any_of(params.begin(), params.end(), [](char c) { return c < 0x30; });
    if (intermediates || !PlausibleParameters(params)) {
      // No key sends these (and the library mishandles them): skip.
    } else if (IsOwnSequence(params, final_byte)) {
      Drain(true);
      DecodeOwn(params, final_byte);
    } else if (KeySends(params, final_byte)) {
      Push(rest.substr(0, i + 1));
    }
    // Anything else is no key (a private marker, a reply to a query, a
    // shape no key has): dropped, as the library mishandles many of them.
    rest.remove_prefix(i + 1);
  }
  pending_.erase(0, pending_.size() - rest.size());
}

bool KeyDecoder::Waiting() const { return !pending_.empty() || library_waiting_; }

void KeyDecoder::Flush() {
  // Held bytes are an Esc and the start of a sequence that never ended: the
  // Esc key, then the rest as typed.
  const std::string held = std::move(pending_);
  pending_.clear();
  if (held.size() == 2 && held[0] == kEsc && (held[1] == 'O' || held[1] == '_')) {
    Push(held);  // Alt with 'O', or with '_' (which a graphics reply starts as)
  } else if (!held.empty()) {
    Push(held.substr(0, 1));
    Drain(true);
    Feed(std::string_view(held).substr(1));
  }
  Drain(true);
}

std::optional<TerminalKey> KeyDecoder::Next() {
  if (out_.empty()) return std::nullopt;
  TerminalKey k = out_.front();
  out_.pop_front();
  return k;
}

// The kitty keyboard protocol: CSI code[:alternates] ; modifiers[:event] u,
// and the same fields before ~ and the letters of the cursor and F1-F4 keys.
void KeyDecoder::DecodeOwn(std::string_view params, char final_byte) {
  if (!params.empty() && (params[0] < '0' || params[0] > ';')) return;  // a reply, not a key
  const auto fields = Fields(params);
  const long number = fields[0][0];
  std::optional<TerminalKey> key;
  if (final_byte == 'u') {
    key = ForKittyCode(number);
  } else if (final_byte == '~') {
    if (auto k = ForTilde(number)) key = TerminalKey{*k};
  } else if (auto k = ForLetter(final_byte)) {
    key = TerminalKey{*k};
  }
  if (!key) return;
  long mods = 0, event = 1;
  if (fields.size() > 1) {
    mods = std::max(fields[1][0], 1L) - 1;
    if (fields[1].size() > 1) event = fields[1][1];
  }
  key->modifiers = static_cast<std::uint8_t>((key->modifiers | (mods & 7)) & 7);
  key->action = event == 3   ? TerminalKey::Action::kRelease
                : event == 2 ? TerminalKey::Action::kRepeat
                             : TerminalKey::Action::kPress;
  key->reports_release = true;
  out_.push_back(*key);
}

}  // namespace pc::terminal

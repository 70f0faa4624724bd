#include "platform/display/terminal/key_decoder.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <span>
#include <vector>

namespace pc::terminal {

// key_decoder_terminfo.cpp: the capabilities among `names` that the
// description of `term` has, by name.
std::map<std::string, std::string> ReadTerminfoStrings(const char* term, std::span<const char* const> names);

struct TerminfoKeys {
  std::map<std::string, TerminalKey, std::less<>> sequences;  // each beginning with Esc
  char backspace = 0;  // the byte Backspace sends, when it is one control byte
};

namespace {

constexpr char kEsc = '\x1b';
constexpr char kBell = '\x07';
constexpr unsigned char kC1Lead = 0xC2;  // UTF-8 encodes the C1 controls as C2h 80h..9Fh
constexpr unsigned char kRawSt = 0x9C;
// The longest parameters a control sequence may have before it is skipped
// rather than held.
constexpr std::size_t kLongestParameters = 64;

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

// The key of a character code as a terminal sends it alone (a control byte
// is Ctrl with the character 40h above it) or in xterm's "27;mods;code~".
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

// The modifiers of a key's "1;m" field: m - 1, of which Shift, Alt and Ctrl
// are kept (0 reads as all of them, as m - 1 wraps).
std::uint8_t LegacyModifiers(long m) { return static_cast<std::uint8_t>(static_cast<unsigned long>(m + 7) & 7); }

// The function keys as terminals number them past 12: with Shift from 13,
// with Ctrl from 25, with both from 37, with Alt from 49, with Alt and Shift
// from 61.
std::optional<TerminalKey> FunctionKey(long n) {
  static constexpr std::uint8_t kBanks[] = {0, kShift, kCtrl, kCtrl | kShift, kAlt, kAlt | kShift};
  if (n < 1 || n > 12 * static_cast<long>(std::size(kBanks))) return std::nullopt;
  return TerminalKey{keys::F(static_cast<int>((n - 1) % 12 + 1)), kBanks[(n - 1) / 12]};
}

// "CSI number ~" in the form of the VT220 and xterm.
std::optional<TerminalKey> LegacyTilde(long n) {
  switch (n) {
    case 1: case 7: return TerminalKey{keys::kHome};  // Find, and rxvt's Home: where the PC has Home
    case 2: return TerminalKey{keys::kIns};
    case 3: return TerminalKey{keys::kDel};
    case 4: case 8: return TerminalKey{keys::kEnd};  // Select, and rxvt's End
    case 5: return TerminalKey{keys::kPgUp};
    case 6: return TerminalKey{keys::kPgDn};
    case 11: case 12: case 13: case 14: case 15: return FunctionKey(n - 10);
    case 17: case 18: case 19: case 20: case 21: return FunctionKey(n - 11);
    case 23: case 24: case 25: case 26: return FunctionKey(n - 12);
    case 28: case 29: return FunctionKey(n - 13);
    case 31: case 32: case 33: case 34: return FunctionKey(n - 14);
    default: return std::nullopt;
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

// The key after "Esc O": a cursor or F1-F4 key, or a key of the keypad in
// application mode, which types its character. The middle key of the keypad
// (E) is read but has no PC key here.
bool IsKeyAfterSs3(char c) {
  return std::string_view("ABCDEFHPQRSMXjklmnopqrstuvwxy").find(c) != std::string_view::npos;
}

std::optional<TerminalKey> Ss3Key(char c) {
  if (c == 'M') return TerminalKey{keys::kEnter};
  if (c == 'X') return ForCharacter('=', 0);
  if (c >= 'j' && c <= 'y') return ForCharacter("*+,-./0123456789"[c - 'j'], 0);
  if (auto key = ForLetter(c)) return TerminalKey{*key};
  return std::nullopt;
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

// Parameters as a key sends them: short, with small numbers.
bool PlausibleParameters(std::string_view params) {
  if (params.size() > 32) return false;
  std::size_t digits = 0;
  for (char c : params) {
    digits = c >= '0' && c <= '9' ? digits + 1 : 0;
    if (digits > 6) return false;
  }
  return true;
}

// The numbers of parameters in the shapes a key sends ("n", "n;m", "n;m;c"),
// or nothing for any other shape (a private marker, a sub-field, an empty
// field, a field too many).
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
  return final_byte == 'u' || params.find(':') != std::string_view::npos;
}

// The second byte of "Esc x" that opens a control string: DCS, SOS, OSC, PM, APC.
bool OpensString(char c) { return c == 'P' || c == 'X' || c == ']' || c == '^' || c == '_'; }
// The same as C1 controls (the second byte of their UTF-8 form).
bool OpensStringC1(unsigned char c) { return c == 0x90 || c == 0x98 || c == 0x9D || c == 0x9E || c == 0x9F; }

// The sequences of a terminal description that are PC keys.
std::shared_ptr<const TerminfoKeys> LoadTerminfo(const char* term) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const TerminfoKeys>> loaded;
  if (!term || !*term) return std::make_shared<TerminfoKeys>();
  const std::lock_guard lock(mutex);
  if (auto it = loaded.find(term); it != loaded.end()) return it->second;

  struct Named {
    const char* name;
    TerminalKey key;
  };
  static const Named kNamed[] = {
      {"kcuu1", {keys::kUp}},      {"kcud1", {keys::kDown}},   {"kcub1", {keys::kLeft}},
      {"kcuf1", {keys::kRight}},   {"khome", {keys::kHome}},   {"kend", {keys::kEnd}},
      {"kich1", {keys::kIns}},     {"kdch1", {keys::kDel}},    {"kpp", {keys::kPgUp}},
      {"knp", {keys::kPgDn}},      {"kfnd", {keys::kHome}},    {"kslt", {keys::kEnd}},
      {"kent", {keys::kEnter}},    {"kcbt", {keys::kTab, kShift}},
      {"kri", {keys::kUp, kShift}}, {"kind", {keys::kDown, kShift}},
      {"kLFT", {keys::kLeft, kShift}}, {"kRIT", {keys::kRight, kShift}},
      {"kHOM", {keys::kHome, kShift}}, {"kEND", {keys::kEnd, kShift}},
      {"kIC", {keys::kIns, kShift}}, {"kDC", {keys::kDel, kShift}},
      {"kPRV", {keys::kPgUp, kShift}}, {"kNXT", {keys::kPgDn, kShift}},
  };
  static const std::vector<std::string> kFunctionNames = [] {
    std::vector<std::string> v;
    for (int n = 1; n <= 72; ++n) v.push_back("kf" + std::to_string(n));
    return v;
  }();
  std::vector<const char*> names = {"kbs"};
  for (const auto& n : kNamed) names.push_back(n.name);
  for (const auto& n : kFunctionNames) names.push_back(n.c_str());

  auto keys = std::make_shared<TerminfoKeys>();
  const auto strings = ReadTerminfoStrings(term, names);
  const auto add = [&](const char* name, const TerminalKey& key) {
    const auto it = strings.find(name);
    // Only the sequences an Esc starts, of a sensible length.
    if (it == strings.end() || it->second.size() < 2 || it->second.size() > 16 || it->second[0] != kEsc) return;
    keys->sequences.emplace(it->second, key);  // the first name of a sequence wins
  };
  for (const auto& n : kNamed) add(n.name, n.key);
  for (std::size_t i = 0; i < kFunctionNames.size(); ++i) {
    if (auto key = FunctionKey(static_cast<long>(i + 1))) add(kFunctionNames[i].c_str(), *key);
  }
  if (auto it = strings.find("kbs"); it != strings.end() && it->second.size() == 1) {
    const char b = it->second[0];
    if ((b > 0 && b < 0x20 && b != kEsc) || b == 0x7F) keys->backspace = b;
  }
  loaded.emplace(term, keys);
  return keys;
}

}  // namespace

struct KeyDecoder::Step {
  std::size_t consumed = 0;
  bool incomplete = false;
};

KeyDecoder::KeyDecoder(const char* term) : terminfo_(LoadTerminfo(term)) {}

KeyDecoder::~KeyDecoder() = default;

void KeyDecoder::Emit(std::optional<TerminalKey> key) {
  if (key) out_.push_back(*key);
}

void KeyDecoder::Feed(std::string_view bytes) {
  pending_.append(bytes);
  const std::string_view all = pending_;
  std::size_t pos = 0;
  while (pos < all.size()) {
    if (skip_ != Skip::kNone) {
      const std::size_t n = SkipSome(all.substr(pos));
      if (n == 0 && skip_ != Skip::kNone) break;  // its end may be coming
      pos += n;
      continue;
    }
    const Step step = Parse(all.substr(pos), false);
    if (step.incomplete) break;
    pos += step.consumed;
  }
  pending_.erase(0, pos);
}

bool KeyDecoder::Waiting() const { return !pending_.empty() || skip_ != Skip::kNone; }

void KeyDecoder::Flush() {
  // Nothing more comes: a sequence being skipped has ended, and what is held
  // is read as typed.
  while (!pending_.empty()) {
    skip_ = Skip::kNone;
    const std::string_view all = pending_;
    std::size_t pos = 0;
    while (pos < all.size()) {
      if (skip_ != Skip::kNone) {
        const std::size_t n = SkipSome(all.substr(pos));
        if (n == 0 && skip_ != Skip::kNone) break;
        pos += n;
        continue;
      }
      pos += Parse(all.substr(pos), true).consumed;
    }
    pending_.erase(0, pos);
  }
  skip_ = Skip::kNone;
}

std::optional<TerminalKey> KeyDecoder::Next() {
  if (out_.empty()) return std::nullopt;
  TerminalKey k = out_.front();
  out_.pop_front();
  return k;
}

KeyDecoder::Step KeyDecoder::Parse(std::string_view rest, bool flushing) {
  const auto c = static_cast<unsigned char>(rest[0]);
  if (c == kEsc) {
    if (rest.size() == 1) {  // a lone Esc, or the start of a sequence
      if (!flushing) return {0, true};
      Emit(TerminalKey{keys::kEsc});
      return {1};
    }
    const char second = rest[1];
    if (second == '[') return ParseControl(rest, 2, true, flushing);
    if (second == 'O') {  // SS3: a key when a key's byte follows, else Alt with 'O'
      if (rest.size() == 2 && !flushing) return {0, true};
      if (rest.size() > 2 && IsKeyAfterSs3(rest[2])) {
        const auto known = terminfo_->sequences.find(rest.substr(0, 3));
        Emit(known != terminfo_->sequences.end() ? std::optional(known->second) : Ss3Key(rest[2]));
        return {3};
      }
      Emit(ForCharacter('O', kAlt));
      return {2};
    }
    if (OpensString(second)) return ParseString(rest, 2, true, flushing);
    if (second >= 0x20 && second <= 0x7E) {  // Alt with a character
      const auto known = terminfo_->sequences.find(rest.substr(0, 2));
      Emit(known != terminfo_->sequences.end() ? std::optional(known->second) : ForCharacter(second, kAlt));
      return {2};
    }
    // Esc before a control byte or a byte of a character: the Esc key, and
    // the byte read afresh.
    Emit(TerminalKey{keys::kEsc});
    return {1};
  }
  if (c == kC1Lead) {  // a C1 control, as UTF-8 encodes it, or a Latin-1 letter
    if (rest.size() == 1) return {flushing ? 1u : 0u, !flushing};
    const auto second = static_cast<unsigned char>(rest[1]);
    if (second == 0x9B) return ParseControl(rest, 2, false, flushing);
    if (OpensStringC1(second)) return ParseString(rest, 2, false, flushing);
    if (second == 0x8F) {  // SS3
      if (rest.size() == 2 && !flushing) return {0, true};
      if (rest.size() > 2 && IsKeyAfterSs3(rest[2])) {
        Emit(Ss3Key(rest[2]));
        return {3};
      }
      return {2};
    }
    return {second >= 0x80 && second <= 0x9F ? 2u : 1u};  // another control, or a character: no key
  }
  if (c >= 0x80) return {1};  // a byte of a character: no PC key types one
  if (terminfo_->backspace && rest[0] == terminfo_->backspace) {
    Emit(TerminalKey{keys::kBackspace});
  } else {
    Emit(ForCode(c, 0));
  }
  return {1};
}

// A control sequence from `start`: parameter and intermediate bytes, then a
// final byte. `escape`: it began with Esc [ (else with the C1 control).
KeyDecoder::Step KeyDecoder::ParseControl(std::string_view rest, std::size_t start, bool escape, bool flushing) {
  // Cut short by the pause: an Esc began it, which is the Esc key, and what
  // follows is read as typed; a C1 control is dropped.
  const auto cut_short = [&]() -> Step {
    if (!escape) return {start};
    Emit(TerminalKey{keys::kEsc});
    return {1};
  };
  const auto as_escape = [&](std::size_t end) {  // the 7-bit form, as terminal descriptions write it
    return "\x1b[" + std::string(rest.substr(start, end - start));
  };
  if (rest.size() == start) return flushing ? cut_short() : Step{0, true};
  if (rest[start] == '[') {  // the Linux console's F1 to F5: "Esc [ [" and A to E
    if (rest.size() == start + 1) return flushing ? cut_short() : Step{0, true};
    const char letter = rest[start + 1];
    if (letter >= 'A' && letter <= 'E') {
      const auto known = terminfo_->sequences.find(as_escape(start + 2));
      Emit(known != terminfo_->sequences.end() ? known->second : TerminalKey{keys::F(letter - 'A' + 1)});
      return {start + 2};
    }
    return {start + 1};  // no key: what follows is read afresh
  }
  if (rest[start] == 'M') {  // a mouse report of the X10 form: three bytes follow
    if (rest.size() < start + 4) return flushing ? Step{start + 1} : Step{0, true};
    return {start + 4};
  }
  std::size_t i = start;
  for (; i < rest.size() && rest[i] >= 0x20 && rest[i] <= 0x3F; ++i) {
    if (i - start >= kLongestParameters) {  // no key sends that: skipped to its end, not held
      skip_ = Skip::kControl;
      return {i};
    }
    // Some terminals (rxvt) end a key's sequence with what is otherwise an
    // intermediate byte: their description says so.
    if (rest[i] < 0x30 && terminfo_->sequences.count(as_escape(i + 1)) > 0) {
      Emit(terminfo_->sequences.find(as_escape(i + 1))->second);
      return {i + 1};
    }
  }
  if (i == rest.size()) return flushing ? cut_short() : Step{0, true};
  const char final_byte = rest[i];
  if (final_byte < 0x40 || final_byte > 0x7E) return {i};  // a broken sequence: what follows is read afresh
  const std::string_view params = rest.substr(start, i - start);
  if (params == "200" && final_byte == '~') {  // a paste begins: its contents are dropped
    skip_ = Skip::kPaste;
    skip_state_ = 0;
    return {i + 1};
  }
  const bool intermediates = std::any_of(params.begin(), params.end(), [](char c) { return c < 0x30; });
  if (intermediates || !PlausibleParameters(params)) {
    // No key sends these.
  } else if (IsOwnSequence(params, final_byte)) {
    DecodeOwn(params, final_byte);
  } else if (const auto known = terminfo_->sequences.find(as_escape(i + 1)); known != terminfo_->sequences.end()) {
    Emit(known->second);
  } else {
    DecodeLegacy(params, final_byte);
  }
  // Anything else is no key (a reply to a query, a focus event, a mouse
  // report of the SGR form, a shape no key has): dropped.
  return {i + 1};
}

// A control string from `start` up to its terminator (ST, as Esc \, as the C1
// control, or BEL), dropped whole. Cut short (by an Esc that starts
// something else, a control byte, or the pause), it was typed: Alt with the
// character that opened it, and the rest read afresh.
KeyDecoder::Step KeyDecoder::ParseString(std::string_view rest, std::size_t start, bool escape, bool flushing) {
  const auto typed = [&]() -> Step {
    if (!escape) return {start};
    Emit(ForCharacter(rest[1], kAlt));
    return {2};
  };
  std::uint8_t due = 0;  // continuation bytes of a UTF-8 character still to come
  std::size_t i = start;
  for (; i < rest.size(); ++i) {
    if (i >= kLongestHeld) {  // longer than anything held: skipped to its end from here, never typed
      skip_ = Skip::kString;
      skip_state_ = due;
      return {i};
    }
    const auto c = static_cast<unsigned char>(rest[i]);
    if (c == kBell) return {i + 1};
    if (c == kEsc) {
      if (i + 1 == rest.size()) break;
      if (rest[i + 1] == '\\') return {i + 2};
      return typed();
    }
    if (c < 0x20) return typed();
    if (due > 0 && c >= 0x80 && c < 0xC0) {
      --due;
      continue;
    }
    due = 0;
    if (c == kRawSt) return {i + 1};
    if (c == kC1Lead && i + 1 < rest.size() && static_cast<unsigned char>(rest[i + 1]) == kRawSt) return {i + 2};
    if (c >= 0xC2 && c <= 0xF4) due = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
  }
  return flushing ? typed() : Step{0, true};
}

std::size_t KeyDecoder::SkipSome(std::string_view rest) {
  const auto end = [this](std::size_t n) {
    skip_ = Skip::kNone;
    return n;
  };
  switch (skip_) {
    case Skip::kNone:
      return 0;
    case Skip::kControl:
      for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] >= 0x20 && rest[i] <= 0x3F) continue;
        return end(rest[i] >= 0x40 && rest[i] <= 0x7E ? i + 1 : i);
      }
      return rest.size();
    case Skip::kString:
      for (std::size_t i = 0; i < rest.size(); ++i) {
        const auto c = static_cast<unsigned char>(rest[i]);
        if (c == kBell) return end(i + 1);
        if (c == kEsc || c == kC1Lead) {
          if (i + 1 == rest.size()) return i;  // its end may be coming
          const auto next = static_cast<unsigned char>(rest[i + 1]);
          if (c == kEsc) return end(next == '\\' ? i + 2 : i);
          if (next == kRawSt) return end(i + 2);
        }
        if (c < 0x20) return end(i);
        if (skip_state_ > 0 && c >= 0x80 && c < 0xC0) {
          --skip_state_;
          continue;
        }
        skip_state_ = 0;
        if (c == kRawSt) return end(i + 1);
        if (c >= 0xC2 && c <= 0xF4) skip_state_ = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
      }
      return rest.size();
    case Skip::kPaste: {
      static constexpr std::string_view kEnd = "\x1b[201~";
      for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == kEnd[skip_state_]) {
          if (++skip_state_ == kEnd.size()) return end(i + 1);
        } else {
          skip_state_ = rest[i] == kEsc ? 1 : 0;
        }
      }
      return rest.size();
    }
  }
  return 0;
}

// The sequences of the VT220 and xterm: a cursor, F1-F4 or keypad key, a
// letter bare or after "1;modifiers"; an editing or function key,
// "number~" or "number;modifiers~"; a character with modifiers (xterm's
// modifyOtherKeys), "27;modifiers;code~".
void KeyDecoder::DecodeLegacy(std::string_view params, char final_byte) {
  const auto numbers = KeyNumbers(params);
  if (!numbers) return;
  const std::size_t count = numbers->size();
  if (std::string_view("ABCDEFHPQRSZ").find(final_byte) != std::string_view::npos) {
    if (!(count == 0 || (count == 2 && (*numbers)[0] == 1))) return;
    const std::uint8_t mods = count == 2 ? LegacyModifiers((*numbers)[1]) : 0;
    if (final_byte == 'Z') {
      Emit(TerminalKey{keys::kTab, static_cast<std::uint8_t>(mods | kShift)});
    } else if (auto key = ForLetter(final_byte)) {
      Emit(TerminalKey{*key, mods});
    }
    return;
  }
  if (final_byte != '~') return;
  if (count == 3 && (*numbers)[0] == 27) {
    Emit(ForCode((*numbers)[2], LegacyModifiers((*numbers)[1])));
  } else if (count == 1 || count == 2) {
    auto key = LegacyTilde((*numbers)[0]);
    if (!key) return;
    if (count == 2) key->modifiers = static_cast<std::uint8_t>(key->modifiers | LegacyModifiers((*numbers)[1]));
    Emit(key);
  }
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

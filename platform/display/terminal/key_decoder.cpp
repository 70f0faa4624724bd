#include "platform/display/terminal/key_decoder.h"

#include <algorithm>
#include <string>

#include "platform/display/terminal/key_forms.h"
#include "platform/display/terminal/terminfo_keys.h"

namespace pc::terminal {

namespace {

constexpr char kEsc = '\x1b';
constexpr char kBell = '\x07';
constexpr unsigned char kC1Lead = 0xC2;  // UTF-8 encodes the C1 controls as C2h 80h..9Fh
constexpr unsigned char kRawSt = 0x9C;
constexpr char kRawCsi = '\x9b';  // CSI as one byte (8-bit controls)
// The longest parameters a control sequence may have before it is skipped
// rather than held.
constexpr std::size_t kLongestParameters = 64;

}  // namespace

using namespace key_forms;

struct KeyDecoder::Step {
  std::size_t consumed = 0;
  bool incomplete = false;
};

KeyDecoder::KeyDecoder(const char* term) : terminfo_(LoadTerminfo(term)) {}

KeyDecoder::~KeyDecoder() = default;

void KeyDecoder::Emit(std::optional<TerminalKey> key) {
  // Keys not taken yet are bounded: beyond kMostKeys the newest are
  // dropped, as a full keyboard buffer drops them.
  if (key && out_.size() < kMostKeys) out_.push_back(*key);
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

std::chrono::milliseconds KeyDecoder::Wait() const {
  const std::string_view held = pending_;
  std::size_t start = 0;
  if (held.starts_with("\x1b[") || held.starts_with("\xc2\x9b")) start = 2;
  else if (held.starts_with(kRawCsi)) start = 1;
  const bool parameters = start > 0 && std::all_of(held.begin() + static_cast<std::ptrdiff_t>(start), held.end(),
                                                   [](char c) { return c >= 0x20 && c <= 0x3F; });
  return parameters ? kReplyWait : kSequenceWait;
}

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
  if (c >= 0xC3 && c <= 0xF4) {  // a character of UTF-8, read whole: no PC key types one
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    std::size_t i = 1;
    while (i < length && i < rest.size() && (static_cast<unsigned char>(rest[i]) & 0xC0) == 0x80) ++i;
    if (i < length && i == rest.size() && !flushing) return {0, true};
    return {i};
  }
  // CSI as one byte (a terminal that sends 8-bit controls), outside a
  // character.
  if (rest[0] == kRawCsi) return ParseControl(rest, 1, false, flushing);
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
  if (params.empty() && (final_byte == 'I' || final_byte == 'O')) {  // a focus report
    focus_ = final_byte == 'I';
  } else if (intermediates || !PlausibleParameters(params)) {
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
    case Skip::kNone: return 0;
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
  Emit(key);
}

}  // namespace pc::terminal

// The keyboard of a terminal: bytes and escape sequences decoded into PC keys
// (the key events for the emulated keyboard are made of them in key_relay.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/pc/keys.h"

namespace pc::terminal {

enum Modifier : std::uint8_t { kShift = 1, kAlt = 2, kCtrl = 4 };

// One key as the terminal reports it.
struct TerminalKey {
  enum class Action : std::uint8_t { kPress, kRepeat, kRelease };
  PcKey key;
  std::uint8_t modifiers = 0;  // Modifier bits
  Action action = Action::kPress;
  // Came in the form that also reports releases (the kitty keyboard
  // protocol), so its release will come too.
  bool reports_release = false;
  friend constexpr bool operator==(const TerminalKey&, const TerminalKey&) = default;
};

// The key sequences of one terminal description.
struct TerminfoKeys;

// Decodes the bytes read from a terminal. Bytes may come split anywhere; a
// sequence that is still incomplete is kept until more comes, or until
// Flush (a lone Esc is told from the start of a sequence only by the pause
// after it).
//
// Every sequence a terminal sends is read whole: control sequences (CSI,
// SS3), control strings (DCS, OSC, APC, PM, SOS, ended by ST or BEL), mouse
// reports, focus events, bracketed paste (its contents are dropped: a paste
// is not typing) and UTF-8 characters. The ones that are keys become PC keys;
// the rest give nothing. What is held for a sequence in progress is bounded:
// past kLongestHeld bytes the rest of it is skipped without being kept.
class KeyDecoder {
 public:
  // `term` picks the terminal's key sequences (TERM, through its terminfo
  // description); null or unknown falls back to the common ones.
  explicit KeyDecoder(const char* term);
  ~KeyDecoder();
  KeyDecoder(const KeyDecoder&) = delete;
  KeyDecoder& operator=(const KeyDecoder&) = delete;

  void Feed(std::string_view bytes);
  // Bytes are held that may be the start of a sequence (or a sequence is
  // being skipped).
  bool Waiting() const;
  // Takes what is held as complete: an Esc and what followed it as typed, a
  // sequence being skipped as ended.
  void Flush();
  // How long to wait for the rest of a sequence before Flush.
  static constexpr std::chrono::milliseconds kSequenceWait{50};
  // A control sequence begun (CSI, and parameters or nothing yet) is the
  // terminal's: a reply to a question, or a key's sequence cut by the line
  // (typed, it would be Alt with '[', which then acts later). A terminal's
  // reply may come in pieces well apart: it is held longer.
  static constexpr std::chrono::milliseconds kReplyWait{1000};
  // The wait for what is held now: kReplyWait or kSequenceWait.
  std::chrono::milliseconds Wait() const;
  // The most bytes held for one sequence in progress.
  static constexpr std::size_t kLongestHeld = 4096;
  // The most keys decoded and not yet taken by Next.
  static constexpr std::size_t kMostKeys = 16384;

  std::optional<TerminalKey> Next();
  // The terminal's last focus report since the last call, where it sends
  // them (asked for with ESC [ ? 1004 h): true for focus in, false for out.
  std::optional<bool> TakeFocus() { return std::exchange(focus_, std::nullopt); }

 private:
  enum class Skip : std::uint8_t { kNone, kString, kControl, kPaste };
  struct Step;
  // Reads one unit (a byte, a character, a sequence) from the start of
  // `rest`; `flushing`: nothing more comes after it.
  Step Parse(std::string_view rest, bool flushing);
  Step ParseControl(std::string_view rest, std::size_t start, bool escape, bool flushing);
  Step ParseString(std::string_view rest, std::size_t start, bool escape, bool flushing);
  // Bytes of a sequence being skipped, from the start of `rest`: how many
  // belong to it (its end clears skip_).
  std::size_t SkipSome(std::string_view rest);
  void Emit(std::optional<TerminalKey> key);
  void DecodeOwn(std::string_view params, char final_byte);
  void DecodeLegacy(std::string_view params, char final_byte);

  std::shared_ptr<const TerminfoKeys> terminfo_;
  std::string pending_;  // the start of a sequence still incomplete
  Skip skip_ = Skip::kNone;
  std::uint8_t skip_state_ = 0;  // in a string: continuation bytes due; in a paste: bytes of its end matched
  std::deque<TerminalKey> out_;
  std::optional<bool> focus_;
};

}  // namespace pc::terminal

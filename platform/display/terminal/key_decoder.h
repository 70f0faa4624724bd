// The keyboard of a terminal: bytes and escape sequences decoded into PC keys
// (the key events for the emulated keyboard are made of them in key_relay.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/keys.h"

struct TermKey;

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

// Decodes the bytes read from a terminal. Bytes may come split anywhere; a
// sequence that is still incomplete is kept until more comes, or until
// Flush (a lone Esc is told from the start of a sequence only by the pause
// after it).
class KeyDecoder {
 public:
  // `term` picks the terminal's key sequences (TERM); null or unknown falls
  // back to the common ones.
  explicit KeyDecoder(const char* term);
  ~KeyDecoder();
  KeyDecoder(const KeyDecoder&) = delete;
  KeyDecoder& operator=(const KeyDecoder&) = delete;

  void Feed(std::string_view bytes);
  // Bytes are held that may be the start of a sequence.
  bool Waiting() const;
  // Takes what is held as complete.
  void Flush();
  // How long to wait for the rest of a sequence before Flush.
  static constexpr std::chrono::milliseconds kSequenceWait{50};

  std::optional<TerminalKey> Next();

 private:
  void Push(std::string_view bytes);
  void Drain(bool force);
  void DecodeOwn(std::string_view params, char final_byte);

  TermKey* tk_ = nullptr;
  std::string pending_;        // bytes not yet given to the library
  bool library_waiting_ = false;
  std::string utf8_partial_;  // the start of a character whose other bytes are still due
  std::size_t utf8_length_ = 0;  // the length of that character
  std::deque<TerminalKey> out_;
};

}  // namespace pc::terminal

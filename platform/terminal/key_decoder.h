// The keyboard of a terminal: bytes and escape sequences decoded into PC keys,
// and key events for the emulated keyboard, with releases made up where the
// terminal reports none.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keys.h"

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

// Turns terminal keys into presses and releases of PC keys. A terminal that
// reports no releases gets one made up: when the next key comes, or when the
// key's auto-repeat stops (no repeat within the gap below), so that a tap
// leaves the key's make code on the keyboard port long enough for a program
// that looks once a frame, and holding a key keeps it down.
class KeyRelay {
 public:
  using Clock = std::chrono::steady_clock;
  // Terminals repeat a held key after a delay of up to about 660 ms, and then
  // 25 to 40 times a second.
  static constexpr std::chrono::milliseconds kFirstRepeat{700};
  static constexpr std::chrono::milliseconds kRepeatGap{150};

  void Key(const TerminalKey& key, Clock::time_point now, std::vector<KeyEvent>* out);
  // Lets go of a key whose repeat has stopped.
  void Tick(Clock::time_point now, std::vector<KeyEvent>* out);
  std::optional<Clock::time_point> Deadline() const;
  // Lets go of everything that is down.
  void ReleaseAll(std::vector<KeyEvent>* out);

 private:
  void ReleaseHeld(std::vector<KeyEvent>* out);
  void SetModifiers(std::uint8_t wanted, std::vector<KeyEvent>* out);

  struct Held {
    PcKey key;
    std::uint8_t modifiers = 0;
    Clock::time_point deadline;
  };
  std::optional<Held> held_;
  std::uint8_t down_ = 0;  // the modifiers pressed on the terminal key's behalf
  std::vector<PcKey> real_down_;  // keys down by reported events
};

}  // namespace pc::terminal

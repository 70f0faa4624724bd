// Key events for the emulated keyboard, made of the keys a terminal reports,
// with releases made up where the terminal reports none.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/display/terminal/key_decoder.h"
#include "platform/pc/keys.h"

namespace pc::terminal {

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
  std::uint8_t down_ = 0;         // the modifiers pressed on the terminal key's behalf
  std::vector<PcKey> real_down_;  // keys down by reported events
};

}  // namespace pc::terminal

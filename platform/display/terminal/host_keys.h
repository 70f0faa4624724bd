// The host's own keys in a terminal: captures, pause, step, the speed and restart, on
// the window's Ctrl+F-keys, for terminals that report Ctrl with a function
// key (xterm and the terminals that follow it, the kitty keyboard protocol,
// tmux with extended keys). They never reach the program.
#pragma once

#include <bitset>
#include <optional>

#include "platform/display/backend.h"
#include "platform/display/terminal/key_decoder.h"

namespace pc::terminal {

struct HostKey {
  std::optional<HostCommand> command;
  bool swallowed = false;  // the key is the host's: the program sees nothing of it
};

// Ctrl+F5 saves a screenshot and Ctrl+F6 starts or stops a recording, as in a
// window; Ctrl+F7 pauses and goes on, Ctrl+F8 steps one frame, Ctrl+F2 and
// Ctrl+F3 slow down and speed up, Ctrl+F4 goes back to the starting speed,
// Ctrl+F9 restarts. A host key's repeats and release are the host's too.
class HostKeys {
 public:
  HostKey Route(const TerminalKey& key);

 private:
  std::bitset<256> swallowed_;
};

}  // namespace pc::terminal

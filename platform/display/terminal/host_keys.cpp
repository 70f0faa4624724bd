/*
 * Decides for each decoded key whether the host or the program gets it. A press is looked up by
 * modifiers and make code, and the outcome is kept per make code, so that its repeats and release
 * follow it.
 */
#include "platform/display/terminal/host_keys.h"

namespace pc::terminal {
namespace {

std::optional<HostCommand> CommandFor(PcKey key) {
  if (key.extended) return std::nullopt;
  switch (key.make) {
    case 0x3C: return HostCommand::kSlower;           // F2
    case 0x3D: return HostCommand::kFaster;           // F3
    case 0x3E: return HostCommand::kDefaultSpeed;     // F4
    case 0x3F: return HostCommand::kScreenshot;       // F5
    case 0x40: return HostCommand::kToggleRecording;  // F6
    case 0x41: return HostCommand::kTogglePause;      // F7
    case 0x42: return HostCommand::kStep;             // F8
    case 0x43: return HostCommand::kRestart;          // F9
    default: return std::nullopt;
  }
}

// With Ctrl and Shift: the program's numbers.
std::optional<HostCommand> NumberCommandFor(PcKey key) {
  if (key.extended) return std::nullopt;
  switch (key.make) {
    case 0x3B: return HostCommand::kNextNumber;  // F1
    case 0x3C: return HostCommand::kNumberDown;  // F2
    case 0x3D: return HostCommand::kNumberUp;    // F3
    default: return std::nullopt;
  }
}

}  // namespace

HostKey HostKeys::Route(const TerminalKey& key) {
  const std::size_t code = key.key.make;
  if (key.action == TerminalKey::Action::kPress) {
    // Other modifier bits are masked off, but these three must match exactly: Ctrl+F2 is kSlower,
    // Ctrl+Shift+F2 kNumberDown, and Ctrl+Alt+F2 goes to the program.
    const bool ctrl_only = (key.modifiers & (kCtrl | kAlt | kShift)) == kCtrl;
    const bool ctrl_shift = (key.modifiers & (kCtrl | kAlt | kShift)) == (kCtrl | kShift);
    const auto command = ctrl_only ? CommandFor(key.key) : ctrl_shift ? NumberCommandFor(key.key) : std::nullopt;
    // Set on every press, also to false, so a mark whose release never came does not outlive the
    // next press.
    swallowed_[code] = command.has_value();
    return {command, command.has_value()};
  }
  // Modifiers no longer count here: with Ctrl let go before F5, F5's release is still swallowed.
  if (!swallowed_[code]) return {};
  if (key.action == TerminalKey::Action::kRelease) swallowed_[code] = false;
  return {std::nullopt, true};
}

}  // namespace pc::terminal

#include "platform/display/terminal/host_keys.h"

#include <gtest/gtest.h>

namespace pc::terminal {
namespace {

using Action = TerminalKey::Action;

TEST(TerminalHostKeys, CtrlWithTheFunctionKeysIsTheHostsAndNothingElse) {
  struct Case {
    std::uint8_t make;  // F1 is 3Bh
    std::uint8_t modifiers;
    std::optional<HostCommand> command;
  };
  const Case cases[] = {
      {0x41, kCtrl, HostCommand::kTogglePause},      // Ctrl+F7
      {0x42, kCtrl, HostCommand::kStep},             // Ctrl+F8
      {0x3C, kCtrl, HostCommand::kSlower},           // Ctrl+F2
      {0x3D, kCtrl, HostCommand::kFaster},           // Ctrl+F3
      {0x3E, kCtrl, HostCommand::kDefaultSpeed},     // Ctrl+F4
      {0x43, kCtrl, HostCommand::kRestart},          // Ctrl+F9
      {0x3F, kCtrl, HostCommand::kScreenshot},       // Ctrl+F5
      {0x40, kCtrl, HostCommand::kToggleRecording},  // Ctrl+F6
      {0x40, kCtrl | kShift, std::nullopt},
      {0x3B, kCtrl | kShift, HostCommand::kNextNumber},  // Ctrl+Shift+F1
      {0x3C, kCtrl | kShift, HostCommand::kNumberDown},  // Ctrl+Shift+F2
      {0x3D, kCtrl | kShift, HostCommand::kNumberUp},    // Ctrl+Shift+F3
      {0x3B, kShift, std::nullopt},                      // Shift+F1 is the program's
      {0x3C, kCtrl | kShift | kAlt, std::nullopt},
      {0x41, 0, std::nullopt},  // F7 alone is the program's
      {0x41, kCtrl | kShift, std::nullopt},
      {0x41, kCtrl | kAlt, std::nullopt},
      {0x3B, kCtrl, std::nullopt},  // Ctrl+F1
      {0x44, kCtrl, std::nullopt},  // Ctrl+F10
      {0x2E, kCtrl, std::nullopt},  // Ctrl+C keeps its meaning
  };
  for (const Case& c : cases) {
    HostKeys keys;
    const HostKey hot = keys.Route({PcKey{c.make}, c.modifiers, Action::kPress});
    EXPECT_EQ(hot.command, c.command) << int{c.make} << " " << int{c.modifiers};
    EXPECT_EQ(hot.swallowed, c.command.has_value()) << int{c.make};
  }
}

TEST(TerminalHostKeys, TheRepeatsAndTheReleaseOfAHostKeyAreSwallowedToo) {
  HostKeys keys;
  const PcKey f8{0x42};
  EXPECT_EQ(keys.Route({f8, kCtrl, Action::kPress}).command, HostCommand::kStep);
  const HostKey repeat = keys.Route({f8, kCtrl, Action::kRepeat});
  EXPECT_TRUE(repeat.swallowed);
  EXPECT_FALSE(repeat.command);  // held, it steps once
  // Released after Ctrl: still the host's.
  const HostKey release = keys.Route({f8, 0, Action::kRelease});
  EXPECT_TRUE(release.swallowed);
  EXPECT_FALSE(release.command);
  // Then F8 alone is the program's again.
  EXPECT_FALSE(keys.Route({f8, 0, Action::kPress}).swallowed);
  EXPECT_FALSE(keys.Route({f8, 0, Action::kRelease}).swallowed);
}

}  // namespace
}  // namespace pc::terminal

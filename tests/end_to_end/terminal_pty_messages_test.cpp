// The program's lines on standard error when that is the terminal the
// picture is drawn on: none is written across the picture; each waits until
// the alternate screen is left, however the run ends, and is then on the
// normal screen.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/support/pty_program.h"
#include "tests/support/run_program.h"

namespace {

using namespace testing_support;

// What xterm sends for Ctrl with F5.
const char kCtrlF5[] = "\x1b[15;5~";
const char kLeaveAlternate[] = "\x1b[?1049l";

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(PtyMessages, AScreenshotsLineWaitsForTheNormalScreen) {
  struct Case {
    const char* what;
    bool by_signal;
  };
  for (const Case c : {Case{"a key ends it", false}, Case{"a signal ends it", true}}) {
    SCOPED_TRACE(c.what);
    const std::string dir = TempDir();
    const std::string line = "plasma-fixed: screenshot saved to '" + dir + "/plasma-fixed-";
    Program program({}, "xterm-256color",
                    {"--display=terminal", "--terminal-graphics=half", "-v", "--capture-dir", dir});
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.ReadUntil(kIntro)) << program.output();
    program.Type("\r");
    ASSERT_TRUE(program.ReadUntil(kFrameEnd)) << "no animation";
    const std::size_t before = program.output().size();
    program.Type(kCtrlF5);
    ASSERT_TRUE(program.ReadUntil(" screenshot saved: plasma-fixed-", before)) << "no notice";
    // Frames after it: the picture goes on, and the line is not written.
    const std::size_t noticed = program.output().find(" screenshot saved: ", before);
    ASSERT_TRUE(program.ReadUntil(kFrameEnd, program.output().find(kFrameEnd, noticed) + 1)) << "held";
    EXPECT_EQ(program.output().find(line), std::string::npos) << "written across the picture";
    {
      PtyScreen screen;
      screen.Write(program.output());
      for (int row = 0; row < kRows - 1; ++row) {
        EXPECT_EQ(screen.Row(row).find("screenshot"), std::string::npos) << "row " << row;
        EXPECT_EQ(screen.Row(row).find("plasma-fixed:"), std::string::npos) << "row " << row;
      }
      EXPECT_TRUE(screen.Row(kRows - 1).starts_with(" screenshot saved: plasma-fixed-")) << screen.Row(kRows - 1);
    }
    if (c.by_signal) {
      kill(program.pid(), SIGTERM);
      EXPECT_EQ(program.ReadToExit(), 128 + SIGTERM);
    } else {
      program.Type("x");
      EXPECT_EQ(program.ReadToExit(), 0);
    }
    // Once, after the alternate screen was left, and on the normal screen.
    const std::string& out = program.output();
    EXPECT_EQ(Count(out, line), 1u);
    const std::size_t left = out.find(kLeaveAlternate, noticed);
    ASSERT_NE(left, std::string::npos) << "the alternate screen is not left";
    EXPECT_GT(out.find(line), left);
    // Back in text mode, before the program's closing lines.
    if (!c.by_signal) {
      EXPECT_LT(out.find(line), out.find(kLastClosing));
    }
    PtyScreen screen;
    screen.Write(out);
    int rows_with_it = 0;
    for (int row = 0; row < kRows; ++row) rows_with_it += screen.Row(row).starts_with(line.substr(0, 30)) ? 1 : 0;
    std::string shown;
    for (int row = 0; row < kRows; ++row) shown += screen.Row(row) + "\n";
    EXPECT_EQ(rows_with_it, 1) << "not on the normal screen:\n" << shown;
  }
}

}  // namespace

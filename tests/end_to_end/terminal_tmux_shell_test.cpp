// The built program run from an interactive shell in a tmux pane: stopped
// and brought back with job control, its output redirected, and in the
// background.
#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/programs.h"
#include "tests/support/run_program.h"
#include "tests/support/spawn.h"
#include "tests/support/tmux_pane.h"

namespace {

using namespace std::chrono_literals;
using namespace testing_support;

const char kIntro[] = "This program will only do one thing";

bool Stopped(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  return close != std::string::npos && stat.substr(close + 2, 1) == "T";
}

TEST(Tmux, AStopAndFgLeaveTheShellsScreenClean) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  Pane pane{Pane::Shell{}};
  ASSERT_TRUE(pane.Shows("$")) << pane.Capture();
  const std::optional<pid_t> shell = Number(pane.Format("#{pane_pid}"));
  ASSERT_TRUE(shell.has_value());
  pane.Keys(Quote(std::string(PLASMA_FIXED_BIN) + " --display=terminal --terminal-graphics=half") + " Enter");
  ASSERT_TRUE(pane.Shows(kIntro)) << pane.Capture();
  pid_t pid = 0;
  ASSERT_TRUE(pane.WaitFor([&] { return (pid = ChildOf(*shell, "plasma-fixed")) > 0; }));
  pane.Keys("Enter");
  ASSERT_TRUE(pane.Shows("\u2580")) << pane.Capture();
  // A stop comes at any point of a frame; whatever was left of the frame
  // must not show on the shell's screen afterwards. Ctrl+Z typed stops it as
  // SIGTSTP does.
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    if (round % 2 == 0) pane.Keys("C-z");
    else kill(pid, SIGTSTP);
    ASSERT_TRUE(pane.WaitFor([&] { return pane.Format("#{alternate_on}") == "0\n"; }));
    ASSERT_TRUE(pane.WaitFor([&] { return Stopped(pid); })) << pane.Capture();
    pane.Keys("fg Enter");
    ASSERT_TRUE(pane.WaitFor([&] { return pane.Format("#{alternate_on}") == "1\n"; }));
    // The shell's screen, kept while the program shows the alternate one.
    const std::string normal = pane.Tmux("capture-pane -p -a");
    EXPECT_EQ(normal.find("\u2580"), std::string::npos) << normal;
  }
  pane.Keys("x");
  ASSERT_TRUE(pane.WaitFor([&] { return ChildOf(*shell, "plasma-fixed") == 0; }));
  EXPECT_EQ(pane.Format("#{alternate_on} #{cursor_flag}"), "0 1\n");
}

// How many lines of `screen` are `line`, from its first column on.
std::size_t CountLines(const std::string& screen, const std::string& line) {
  std::size_t n = 0;
  for (const auto& l : testing_support::Lines(screen)) n += l == line;
  return n;
}

// plasma-fixed's lines: its introduction, then its closing lines.
const std::vector<std::string> kFixedLines = testing_support::PlasmaFixed().Text();

// Run from the shell with standard output redirected, the program still
// draws on the terminal it was run from, reads its keys there, and its
// console lines reach the file or pipe as well.
TEST(Tmux, RedirectedOutputKeepsTheTerminalDisplay) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    const char* name;
    const char* redirect;
  } cases[] = {
      // Keys come from the controlling terminal when standard input is not it.
      {"a file", " </dev/null >"},
      // tee copies the console lines to the same terminal: they show once,
      // each at the start of its line.
      {"tee", " 2>&1 | tee "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pane pane{Pane::Shell{}};
    ASSERT_TRUE(pane.Shows("$")) << pane.Capture();
    const std::string log = testing_support::TempDir() + "/log";
    pane.Keys(Quote("env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(PLASMA_FIXED_BIN) + " --terminal-graphics=half" +
                    c.redirect + log) +
              " Enter");
    ASSERT_TRUE(pane.Shows(kFixedLines[4])) << pane.Capture();
    ASSERT_TRUE(pane.WaitFor([&] { return testing_support::Lines(ReadFile(log)).size() == 5; })) << ReadFile(log);
    std::string screen = pane.Capture();
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(CountLines(screen, kFixedLines[i]), 1u) << kFixedLines[i] << "\n" << screen;
    }
    pane.Keys("Enter");
    ASSERT_TRUE(pane.Shows("\u2580")) << pane.Capture();
    EXPECT_EQ(pane.Format("#{alternate_on} #{cursor_flag}"), "1 0\n");
    pane.Keys("x");
    ASSERT_TRUE(pane.WaitFor([&] { return testing_support::Lines(ReadFile(log)).size() == 9; })) << ReadFile(log);
    // The shell prompts again below the closing lines.
    ASSERT_TRUE(pane.WaitFor([&] { return pane.Capture().find("\n$") != std::string::npos; })) << pane.Capture();
    const auto lines = testing_support::Lines(ReadFile(log));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(lines[i], kFixedLines[i]);
    screen = pane.Capture();
    for (int i = 5; i < 8; ++i) {
      EXPECT_EQ(CountLines(screen, kFixedLines[i]), 1u) << kFixedLines[i] << "\n" << screen;
    }
    EXPECT_EQ(screen.find("\u2580"), std::string::npos) << screen;
    EXPECT_EQ(pane.Format("#{alternate_on} #{cursor_flag}"), "0 1\n");
  }
}

// A job in the background leaves the terminal to the one in the foreground:
// auto runs it headless.
TEST(Tmux, ABackgroundJobDoesNotTakeTheTerminal) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  Pane pane{Pane::Shell{}};
  ASSERT_TRUE(pane.Shows("$")) << pane.Capture();
  const std::string dir = testing_support::TempDir();
  pane.Keys(Quote("env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(PLASMA_FIXED_BIN) + " --frames 35 >" + dir +
                  "/log 2>" + dir + "/err &") +
            " Enter");
  ASSERT_TRUE(pane.WaitFor([&] { return testing_support::Lines(ReadFile(dir + "/log")).size() == 9; }))
      << ReadFile(dir + "/log") << pane.Capture();
  EXPECT_EQ(ReadFile(dir + "/err"), "");
  EXPECT_EQ(pane.Capture().find("\u2580"), std::string::npos) << pane.Capture();
  EXPECT_EQ(pane.Capture().find("\xf0\x9f\xac"), std::string::npos) << pane.Capture();  // no sextants either
  EXPECT_EQ(pane.Format("#{alternate_on}"), "0\n");
}

}  // namespace

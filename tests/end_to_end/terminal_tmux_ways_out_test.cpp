// The built program in a real terminal, a tmux pane: the keys and signals
// that end it, a pane that goes away, and sequences that are no keys; the
// terminal is given back as it was.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <thread>

#include "tests/support/spawn.h"
#include "tests/support/tmux_pane.h"

namespace {

using namespace std::chrono_literals;
using namespace testing_support;

const char kIntro[] = "This program will only do one thing";
const char kFirstClosing[] = "I'm gonna say this again because";

TEST(Tmux, CtrlCIsAKeyThatEndsTheAnimation) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  Pane pane("env");
  ASSERT_TRUE(pane.Shows(kIntro)) << pane.Capture();
  pane.Keys("a");
  ASSERT_TRUE(pane.Shows("\u2580")) << pane.Capture();
  pane.Keys("C-c");
  ASSERT_EQ(pane.Code(), 0) << pane.Capture();
  EXPECT_EQ(pane.Capture().rfind(kFirstClosing, 0), 0u);
  ExpectRestored(pane);
}

TEST(Tmux, SignalsInTheAnimationRestoreTheTerminal) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGSEGV}) {
    SCOPED_TRACE(sig);
    Pane pane("env");
    ASSERT_TRUE(pane.Shows(kIntro)) << pane.Capture();
    pane.Keys("Space");
    ASSERT_TRUE(pane.Shows("\u2580")) << pane.Capture();
    const pid_t pid = pane.Pid();
    ASSERT_GT(pid, 0) << "no process id";
    kill(pid, sig);
    // Stop signals end the program with 128 + the signal; the others end it
    // by the signal itself, which the shell reports the same way.
    ASSERT_EQ(pane.Code(), 128 + sig) << pane.Capture();
    const std::string screen = pane.Capture();
    EXPECT_EQ(screen.rfind(kIntro, 0), 0u) << screen;  // the normal screen, as it was
    EXPECT_EQ(screen.find("\u2580"), std::string::npos);
    ExpectRestored(pane);
  }
}

TEST(Tmux, ASignalAtThePromptRestoresTheTerminal) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    Pane pane("env");
    ASSERT_TRUE(pane.Shows(kIntro)) << pane.Capture();
    const pid_t pid = pane.Pid();
    ASSERT_GT(pid, 0) << "no process id";
    kill(pid, sig);
    ASSERT_EQ(pane.Code(), 128 + sig) << pane.Capture();
    EXPECT_EQ(pane.Capture().rfind(kIntro, 0), 0u);
    ExpectRestored(pane);
  }
}

TEST(Tmux, ATapOfEscStopsThePortReadingProgram) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  Pane pane("env", PLASMA_PALETTE_BIN);
  ASSERT_TRUE(pane.Shows("\u2580")) << pane.Capture();
  EXPECT_EQ(pane.Format("#{alternate_on} #{cursor_flag}"), "1 0\n");
  pane.Keys("Escape");
  ASSERT_EQ(pane.Code(), 0) << pane.Capture();
  EXPECT_EQ(pane.Capture().find("\u2580"), std::string::npos);
  ExpectRestored(pane);
}

// Sequences no key sends, with a private marker first: a terminal reply, or
// a paste. The program keeps running and Esc still ends it.
TEST(Tmux, SequencesNoKeySendsAreDroppedWithoutACrash) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  Pane pane("env", PLASMA_PALETTE_BIN);
  ASSERT_TRUE(pane.Shows("\u2580")) << pane.Capture();
  pane.Keys("-l " + Quote("\x1b[=R\x1b[?A\x1b[>1;5Z\x1b[<S\x1b[~\x1b[=1R"));
  std::this_thread::sleep_for(300ms);
  pane.Keys("Escape");
  ASSERT_EQ(pane.Code(), 0) << pane.Capture();
  ExpectRestored(pane);
}

TEST(Tmux, AKilledPaneEndsTheProgram) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  for (bool animating : {false, true}) {
    SCOPED_TRACE(animating ? "while animating" : "at the prompt");
    // Under AddressSanitizer the leak check at exit stops the process with a
    // tracer, which can hang for good in a process whose terminal is gone; the
    // program's own leaks are checked by every other run.
    Pane pane("env ASAN_OPTIONS=\"${ASAN_OPTIONS}:detect_leaks=0\"");
    ASSERT_TRUE(pane.Shows(kIntro)) << pane.Capture();
    if (animating) {
      pane.Keys("Space");
      ASSERT_TRUE(pane.Shows("\u2580")) << pane.Capture();
    }
    const pid_t pid = pane.Pid();
    ASSERT_GT(pid, 0) << "no process id";
    pane.Tmux("kill-pane");
    // The terminal is gone: the program must not stay behind. Its parent
    // shell is gone too, and whoever inherits it may be slow to reap it, so
    // a zombie counts as ended.
    const auto ended = [pid] {
      const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
      const auto close = stat.rfind(')');
      return stat.empty() || close == std::string::npos || stat.substr(close + 2, 1) == "Z";
    };
    EXPECT_TRUE(pane.WaitFor(ended)) << "still running: " << ReadFile("/proc/" + std::to_string(pid) + "/stat");
  }
}

}  // namespace

// The built program in a real window, on a virtual X server of the test's
// own: the ways a run ends (the window closed or destroyed, signals, the
// display lost or missing).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/png_reader.h"
#include "tests/support/run_program.h"
// Last: the X library's macros would clash with the headers above.
#include "tests/support/window_harness.h"

namespace pc::window {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using namespace testing_support;
using Program = WindowProgram;

TEST_F(WindowEndToEnd, ClosingTheWindowEndsTheProgramAsAKeyWould) {
  for (bool animating : {false, true}) {
    SCOPED_TRACE(animating ? "while animating" : "at the prompt");
    auto p = Run({"--aspect=square", "--scale=1"});
    const Window w = FindWindow();
    ASSERT_NE(w, 0u) << p->err();
    ASSERT_TRUE(WaitFor([&] { return testing_support::Lines(p->out()).size() == Intro().size(); })) << State(*p, w);
    if (animating) {
      Type(w, {XK_space});
      ASSERT_TRUE(WaitForFrame(w, 30000, 0)) << "no frame of the animation showed" << State(*p, w);
    }
    CloseWindow(w);
    EXPECT_EQ(p->Wait(), 0) << State(*p, w);
    EXPECT_EQ(testing_support::Lines(p->out()), AllLines());
  }
}

TEST_F(WindowEndToEnd, SignalsEndTheProgramAndTheWindow) {
  for (bool animating : {false, true}) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(animating ? "while animating" : "at the prompt") + ", signal " + std::to_string(sig));
      auto p = Run({"--aspect=square", "--scale=1"});
      const Window w = FindWindow();
      ASSERT_NE(w, 0u) << p->err();
      ASSERT_TRUE(WaitFor([&] { return testing_support::Lines(p->out()).size() == Intro().size(); })) << State(*p, w);
      if (animating) {
        Type(w, {XK_space});
        ASSERT_TRUE(WaitForFrame(w, 30000, 0)) << "no frame of the animation showed" << State(*p, w);
      }
      p->Signal(sig);
      EXPECT_EQ(p->Wait(), 128 + sig) << State(*p, w);
      EXPECT_EQ(testing_support::Lines(p->out()), Intro());  // no closing lines after a signal
    }
  }
}

// strace delivers the signal as the program's thread starts the display's
// thread, which then opens the window: the host acts on it at its first look,
// with its own exit code, rather than the signal ending the process.
TEST_F(WindowEndToEnd, ASignalWhileTheWindowOpensEndsTheRunThroughTheHost) {
  const std::string strace = FindTool("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  const struct {
    const char* name;
    int sig;
  } cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = Run({"--scale=1"}, PLASMA_FIXED_BIN, "plasma-fixed",
                 {strace, "-qq", "-o", "/dev/null", "-e", "trace=clone3,clone", "-e",
                  std::string("inject=clone3,clone:signal=") + c.name + ":when=1"});
    EXPECT_EQ(p->Wait(), 128 + c.sig) << State(*p, 0);
    EXPECT_FALSE(p->signalled()) << "ended by the signal itself, not by the host";
    EXPECT_EQ(p->out(), "");
  }
}

// The display goes away under the program, with the animation running and a
// screenshot and a recording asked for: another client has the server close
// the program's connection (as `xdotool windowkill` does), or the server
// ends. The program ends as it does when its window is closed: its closing
// lines, a complete recording, the last frame in the screenshot, and one
// line on standard error that says why.
TEST_F(WindowEndToEnd, LosingTheDisplayEndsTheProgramAsAClosedWindow) {
  for (bool server_ends : {false, true}) {
    SCOPED_TRACE(server_ends ? "the server ends" : "the connection is killed");
    if (server_ends) {
      // A server of its own for this case: the one of the first case goes,
      // with its window manager, before the new one starts.
      ASSERT_TRUE(StartServer()) << "the virtual X server did not start again";
    }
    const std::string gif = dir_ + "/lost.gif", png = dir_ + "/lost.png";
    std::filesystem::remove(gif);
    std::filesystem::remove(png);
    auto p = Run({"--aspect=square", "--scale=1", "--record", gif, "--screenshot", png});
    const Window w = FindWindow();
    ASSERT_NE(w, 0u) << p->err();
    ASSERT_TRUE(WaitFor([&] { return testing_support::Lines(p->out()).size() == Intro().size(); })) << State(*p, w);
    Type(w, {XK_space});
    ASSERT_TRUE(WaitForFrame(w, 30000, 0)) << "no frame of the animation showed" << State(*p, w);
    if (server_ends) {
      StopServer();
    } else {
      XKillClient(x(), w);
      XSync(x(), False);
    }
    EXPECT_EQ(p->Wait(), 0) << p->err();
    EXPECT_FALSE(p->signalled());
    EXPECT_EQ(testing_support::Lines(p->out()), AllLines());
    EXPECT_EQ(p->err(), "plasma-fixed: recording to '" + gif +
                            "' until the program ends or is interrupted (--frames N stops it after N frames)\n"
                            "plasma-fixed: the connection to the display was lost\n");
    EXPECT_TRUE(ReadFile(gif).ends_with(";")) << "the recording has no trailer";
    const auto shot = testing_support::ReadIndexedPng(png);
    ASSERT_TRUE(shot.has_value()) << "no screenshot";
    EXPECT_EQ(shot->width, 320);
  }
}

// Another client destroys the program's window: the program is not left
// running with nothing to show it, it ends as when the window is closed.
TEST_F(WindowEndToEnd, AWindowDestroyedByAnotherClientCountsAsClosed) {
  for (bool animating : {false, true}) {
    SCOPED_TRACE(animating ? "while animating" : "at the prompt");
    auto p = Run({"--aspect=square", "--scale=1"});
    const Window w = FindWindow();
    ASSERT_NE(w, 0u) << p->err();
    ASSERT_TRUE(WaitFor([&] { return testing_support::Lines(p->out()).size() == Intro().size(); })) << State(*p, w);
    if (animating) {
      Type(w, {XK_space});
      ASSERT_TRUE(WaitForFrame(w, 30000, 0)) << "no frame of the animation showed" << State(*p, w);
    }
    XDestroyWindow(x(), w);
    XSync(x(), False);
    EXPECT_EQ(p->Wait(), 0) << State(*p, 0);
    EXPECT_EQ(testing_support::Lines(p->out()), AllLines());
    EXPECT_EQ(p->err(), "");
  }
}

TEST(WindowWithoutDisplay, SaysSoAndEndsWithCode2) {
  const std::string dir = testing_support::TempDir();
  Program p(dir, "", {"--display=window"});
  ASSERT_TRUE(p.started());
  EXPECT_EQ(p.Wait(), 2);
  EXPECT_EQ(p.out(), "");
  EXPECT_NE(p.err().find("plasma-fixed: cannot open a window: "), std::string::npos) << p.err();
}

}  // namespace
}  // namespace pc::window

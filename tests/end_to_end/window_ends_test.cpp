// How a run in a window ends where it is easy to get wrong: the closing
// lines kept on the screen when they have nowhere else to be seen; a display
// that cannot be opened.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/spawn.h"
#include "window_ends_harness.h"

namespace {

using namespace window_ends;

Window ShownWindow(Display* x, const std::string& title, std::chrono::seconds limit = 30s) {
  for (const auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(20ms)) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) continue;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      XWindowAttributes a;
      if (XFetchName(x, children[i], &name) && name && title == name && XGetWindowAttributes(x, children[i], &a) &&
          a.map_state == IsViewable) {
        found = children[i];
      }
      if (name) XFree(name);
    }
    if (children) XFree(children);
    if (found) return found;
  }
  return 0;
}

bool Viewable(Display* x, Window w) {
  XWindowAttributes a;
  return XGetWindowAttributes(x, w, &a) && a.map_state == IsViewable;
}

// The exit status once the child has ended within `limit`, or nothing.
std::optional<int> EndWithin(pid_t pid, std::chrono::milliseconds limit) {
  for (const auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(10ms)) {
    if (int status = 0; waitpid(pid, &status, WNOHANG) == pid) return testing_support::ExitCode(status);
  }
  return std::nullopt;
}

enum class Then { kKey, kClose, kSignal };

// plasma-fixed given two keys at its prompt ends at once, with its closing
// lines on the text screen; where standard output goes decides whether the
// window keeps showing them.
TEST(WindowEnd, WithNowhereElseForTheClosingLinesTheWindowKeepsThemUntilAKeyOrAClose) {
  if (FindTool("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
  const std::string dir = testing_support::TempDir();
  XServer server;
  ASSERT_TRUE(server.Start(dir, false));
  Display* x = server.x();
  struct Case {
    const char* out;  // standard output: "" for a file
    bool held;
    Then then;
    int code;
  };
  const Case cases[] = {
      {"/dev/null", true, Then::kKey, 0},
      {"/dev/null", true, Then::kClose, 0},
      {"/dev/null", true, Then::kSignal, 128 + SIGTERM},
      {"", false, Then::kKey, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("standard output to ") + (*c.out ? c.out : "a file") + ", then " +
                 (c.then == Then::kKey     ? "a key"
                  : c.then == Then::kClose ? "a close"
                                           : "SIGTERM"));
    const pid_t pid = Spawn({PLASMA_FIXED_BIN, "--display=window", "--keys=a,b"},
                            ForTheProgram(Environment(server.name())), dir, "held", -1, c.out);
    // Not left behind, whatever the checks found.
    struct Reaper {
      pid_t pid;
      ~Reaper() {
        if (waitpid(pid, nullptr, WNOHANG) == 0) {
          kill(pid, SIGKILL);
          waitpid(pid, nullptr, 0);
        }
      }
    } reaper{pid};
    if (!c.held) {
      // It may be gone before the window was even seen.
      EXPECT_TRUE(EndWithin(pid, 5s).has_value()) << "the window stayed with the lines in a file";
      EXPECT_NE(testing_support::ReadFile(dir + "/held.out").find(" is the place to write."), std::string::npos);
      continue;
    }
    const Window w = ShownWindow(x, "plasma-fixed");
    ASSERT_NE(w, 0u) << testing_support::ReadFile(dir + "/held.err");
    // Long after the program's end.
    const auto early = EndWithin(pid, 1500ms);
    EXPECT_FALSE(early.has_value()) << "the window closed with the program";
    EXPECT_TRUE(Viewable(x, w));
    std::optional<int> keyed;
    switch (c.then) {
      case Then::kKey:
        // Again every half second: on a loaded machine the first may come
        // before the program has ended, and the hold takes only keys that
        // come after it began.
        for (int i = 0; i < 10 && !keyed; ++i) {
          XSetInputFocus(x, w, RevertToPointerRoot, CurrentTime);
          XTestFakeKeyEvent(x, XKeysymToKeycode(x, XK_space), True, CurrentTime);
          XTestFakeKeyEvent(x, XKeysymToKeycode(x, XK_space), False, CurrentTime);
          XSync(x, False);
          keyed = EndWithin(pid, 500ms);
        }
        break;
      case Then::kClose: XDestroyWindow(x, w); break;
      case Then::kSignal: kill(pid, SIGTERM); break;
    }
    XSync(x, False);
    const auto code = early ? early : keyed ? keyed : EndWithin(pid, 5s);
    ASSERT_TRUE(code.has_value()) << "the held window did not end";
    EXPECT_EQ(*code, c.code);
    EXPECT_EQ(testing_support::ReadFile(dir + "/held.err"), "");
  }
  std::filesystem::remove_all(dir);
}

// An X display that no server answers: one line that names it, and nothing
// from the libraries that were tried (the Wayland one about XDG_RUNTIME_DIR).
TEST(WindowEnd, ADeadDisplayIsNamedWithoutTheLibrariesWords) {
  int number = 90;
  while (access(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), F_OK) == 0) ++number;
  const std::string display = ":" + std::to_string(number);
  const std::string dir = testing_support::TempDir();
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;
  };
  const Case cases[] = {
      {{"--display=window"}, 2, "plasma-fixed: cannot open a window: cannot open the X display '" + display + "'\n"},
      // The best that is there: headless, without a word about the window.
      {{"--frames=1"}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), PLASMA_FIXED_BIN);
    const pid_t pid = Spawn(args, ForTheProgram(Environment(display, {"XDG_RUNTIME_DIR="})), dir, "dead");
    const auto code = EndWithin(pid, 30s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, c.code);
    EXPECT_EQ(testing_support::ReadFile(dir + "/dead.err"), c.err);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

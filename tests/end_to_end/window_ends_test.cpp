// How a run in a window ends where it is easy to get wrong: the program's
// first window taken away by another client at a random moment of its set-up,
// some hundreds of times (each run ends within a few seconds, whether the
// window was destroyed, as `xdotool windowclose` does, or the program's
// connection was killed, as `xdotool windowkill` does); the closing lines
// kept on the screen when they have nowhere else to be seen; a display that
// cannot be opened.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/spawn.h"

// Last: its macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 240;
constexpr int kWorkers = 8;  // each with a server of its own
// The window is taken away this long after it was created, at most: its
// set-up (renderer, textures, showing it, fitting its frame) is over by then.
constexpr int kLatestMicroseconds = 500'000;
constexpr int kSetUpMicroseconds = 60'000;
// What "ends promptly" means here: far more than a run takes, far less than
// a hang. Under the sanitizers the GL library's own set-up alone can take
// seconds on a busy machine.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr auto kEndWithin = 20s;
#else
constexpr auto kEndWithin = 5s;
#endif

std::string FindTool(const char* name) {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    std::string path = std::string(dir) + "/" + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

// The environment, with the display replaced (or removed, when empty), and
// without the variables named in `without` ("NAME=").
std::vector<std::string> Environment(const std::string& display, const std::vector<std::string>& without = {}) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view v(*e);
    if (v.starts_with("DISPLAY=") || v.starts_with("WAYLAND_DISPLAY=")) continue;
    if (std::any_of(without.begin(), without.end(), [&](const std::string& w) { return v.starts_with(w); })) continue;
    env.emplace_back(v);
  }
  if (!display.empty()) env.push_back("DISPLAY=" + display);
  return env;
}

// Under AddressSanitizer, what the program's leak check needs with a window:
// the blocks that the D-Bus library keeps are suppressed by name, and the GL
// driver that the X library loads is kept loaded to the end (put in first,
// after the sanitizer's runtime), so that the blocks it still holds are seen
// as held rather than as leaks of a library that is gone.
#ifdef __SANITIZE_ADDRESS__
std::string LoadedLibrary(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    const auto slash = line.rfind('/');
    if (slash != std::string::npos && line.compare(slash + 1, name.size(), name) == 0) {
      return line.substr(line.find('/'));
    }
  }
  return "";
}

std::vector<std::string> ForTheProgram(std::vector<std::string> env) {
  std::string lsan = "LSAN_OPTIONS=print_suppressions=0:suppressions=" PLASMA_LEAK_SUPPRESSIONS;
  for (auto& e : env) {
    if (e.starts_with("LSAN_OPTIONS=")) lsan += ":" + std::exchange(e, "").substr(std::string_view("LSAN_OPTIONS=").size());
  }
  std::erase(env, std::string());
  env.push_back(lsan);
  const std::string runtime = LoadedLibrary("libasan.so");
  for (const char* driver : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/aarch64-linux-gnu/dri/swrast_dri.so",
                             "/usr/lib64/dri/swrast_dri.so", "/usr/lib/dri/swrast_dri.so"}) {
    if (!runtime.empty() && access(driver, R_OK) == 0) {
      env.push_back("LD_PRELOAD=" + runtime + " " + driver);
      break;
    }
  }
  return env;
}
#else
std::vector<std::string> ForTheProgram(std::vector<std::string> env) { return env; }
#endif

// Standard output and error into NAME.out and NAME.err in `dir`, or
// standard output into `out` when one is given.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& dir,
            const std::string& name, int close_fd = -1, const std::string& out = "") {
  testing_support::Launch launch;
  launch.argv = args;
  launch.env = env;
  launch.dir = dir;
  launch.out_path = out.empty() ? dir + "/" + name + ".out" : out;
  launch.err_path = dir + "/" + name + ".err";
  if (close_fd >= 0) launch.close_fds.push_back(close_fd);
  return testing_support::Spawn(launch);
}

// Waits at most `limit` for the child to end; kills it when it does not.
bool Reap(pid_t pid, std::chrono::milliseconds limit) {
  for (const auto end = Clock::now() + limit; Clock::now() < end;) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(5ms);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return false;
}

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// A virtual X server, with a window manager when asked and one is there.
class XServer {
 public:
  ~XServer() {
    if (x_) XCloseDisplay(x_);
    for (pid_t pid : {wm_, server_}) {
      if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
      }
    }
  }

  bool Start(const std::string& dir, bool with_wm) {
    const std::string xvfb = FindTool("Xvfb");
    int fds[2];
    if (xvfb.empty() || pipe(fds) != 0) return false;
    server_ = Spawn({xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                     "-noreset"},
                    Environment(""), dir, "xvfb", fds[0]);
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    for (const auto end = Clock::now() + 30s; Clock::now() < end && number.find('\n') == std::string::npos;) {
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[32];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) return false;
    name_ = ":" + number.substr(0, number.find('\n'));
    x_ = XOpenDisplay(name_.c_str());
    if (!x_) return false;
    XSetErrorHandler(IgnoreXErrors);
    if (const std::string wm = FindTool("openbox"); with_wm && !wm.empty()) {
      wm_ = Spawn({wm, "--sm-disable"}, Environment(name_), dir, "wm");
      const Atom check = XInternAtom(x_, "_NET_SUPPORTING_WM_CHECK", False);
      for (const auto end = Clock::now() + 30s; Clock::now() < end && !HasProperty(check);) {
        std::this_thread::sleep_for(20ms);
      }
    }
    XSelectInput(x_, DefaultRootWindow(x_), SubstructureNotifyMask);
    XSync(x_, False);
    return true;
  }

  // Takes the windows made and destroyed since the last call into `live`,
  // waiting at most `wait` for the first event.
  void Follow(std::vector<Window>* live, std::chrono::milliseconds wait) {
    if (XPending(x_) == 0) {
      pollfd p{ConnectionNumber(x_), POLLIN, 0};
      poll(&p, 1, static_cast<int>(wait.count()));
    }
    while (XPending(x_) > 0) {
      XEvent e;
      XNextEvent(x_, &e);
      if (e.type == CreateNotify && !e.xcreatewindow.override_redirect) live->push_back(e.xcreatewindow.window);
      if (e.type == DestroyNotify) std::erase(*live, e.xdestroywindow.window);
    }
  }

  // Forgets the events so far (the windows of an earlier run).
  void Drain() {
    XSync(x_, False);
    while (XPending(x_) > 0) {
      XEvent e;
      XNextEvent(x_, &e);
    }
  }

  const std::string& name() const { return name_; }
  Display* x() const { return x_; }

 private:
  bool HasProperty(Atom property) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(x_, DefaultRootWindow(x_), property, 0, 1, False, AnyPropertyType, &type,
                                          &format, &items, &after, &data) == Success &&
                       type != 0 && items > 0;
    if (data) XFree(data);
    return found;
  }

  pid_t server_ = -1, wm_ = -1;
  std::string name_;
  Display* x_ = nullptr;
};

enum class Removal { kDestroyWindow, kKillClient };

// What happened to one run.
struct Outcome {
  bool window_seen = false;
  bool ended = false;
  int code = -1;  // its exit status, once ended
  std::string threads;  // where a run that did not end was, when gdb is there
};

// Starts the program and, `after` the first window it made, takes it away:
// destroys each window it has then and makes afterwards, or kills the
// connection each came from (the first may be one that it makes for a moment
// while it sets up, and replaces itself, or one of the GL library's).
Outcome RunOnce(XServer& server, const std::string& dir, const char* program, Removal how,
                std::chrono::microseconds after) {
  Outcome outcome;
  server.Drain();
  const pid_t pid = Spawn({program, "--display=window"}, ForTheProgram(Environment(server.name())), dir, "program");
  std::vector<Window> live, taken;
  std::optional<Clock::time_point> act_at, deadline;
  const auto no_window_by = Clock::now() + 10s;
  for (;;) {
    if (int status = 0; waitpid(pid, &status, WNOHANG) == pid) {
      outcome.ended = true;
      outcome.code = testing_support::ExitCode(status);
      return outcome;
    }
    const auto now = Clock::now();
    if ((deadline && now > *deadline) || (!act_at && now > no_window_by)) break;
    server.Follow(&live, 2ms);
    if (!act_at && !live.empty()) {
      outcome.window_seen = true;
      act_at = Clock::now() + after;
    }
    if (!act_at || Clock::now() < *act_at) continue;
    for (Window w : live) {
      if (std::find(taken.begin(), taken.end(), w) != taken.end()) continue;
      if (how == Removal::kDestroyWindow) XDestroyWindow(server.x(), w);
      else XKillClient(server.x(), w);
      XSync(server.x(), False);
      if (!deadline) deadline = Clock::now() + kEndWithin;
      taken.push_back(w);
    }
  }
  if (const std::string gdb = FindTool("gdb"); !gdb.empty()) {
    const pid_t g = Spawn({gdb, "-batch", "-p", std::to_string(pid), "-ex", "thread apply all bt"}, Environment(""), dir, "gdb");
    Reap(g, 30s);
    outcome.threads = testing_support::ReadFile(dir + "/gdb.out");
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return outcome;
}

struct Failure {
  int run;
  Removal how;
  bool wm;
  const char* program;
  int after_us;
  std::string err;
};

TEST(WindowSetUp, AWindowTakenAwayAtAnyMomentOfItsSetUpEndsTheProgram) {
  if (FindTool("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
  const std::string dir = testing_support::TempDir();
  std::mutex mu;
  std::vector<Failure> failures;
  int windows_seen = 0;
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      const std::string wdir = dir + "/" + std::to_string(w);
      std::filesystem::create_directory(wdir);
      const bool wm = w % 2 == 1;
      XServer server;
      if (!server.Start(wdir, wm)) {
        std::lock_guard lock(mu);
        failures.push_back({-1, Removal::kDestroyWindow, wm, "", 0, "the virtual X server did not start"});
        return;
      }
      std::mt19937 random(static_cast<unsigned>(1234 + w));
      // Most moments within the first tens of milliseconds, where the set-up
      // is; the rest up to when the window is surely up.
      std::uniform_int_distribution<int> early(0, kSetUpMicroseconds), late(0, kLatestMicroseconds);
      for (int run = w; run < kRuns; run += kWorkers) {
        const int round = run / kWorkers;
        const Removal how = round % 2 == 0 ? Removal::kDestroyWindow : Removal::kKillClient;
        // plasma-fixed waits at its prompt, plasma-palette draws at once.
        const char* program = round / 2 % 2 == 0 ? PLASMA_FIXED_BIN : PLASMA_PALETTE_BIN;
        const int after_us = round % 4 == 3 ? late(random) : early(random);
        const Outcome outcome = RunOnce(server, wdir, program, how, std::chrono::microseconds(after_us));
        std::lock_guard lock(mu);
        if (outcome.window_seen) ++windows_seen;
        const std::string err = testing_support::ReadFile(wdir + "/program.err");
        if (!outcome.ended || !outcome.window_seen) {
          failures.push_back({run, how, wm, program, after_us,
                              (outcome.window_seen ? "" : "no window came; ") +
                                  err + outcome.threads});
        }
      }
    });
  }
  for (auto& t : workers) t.join();
  std::ostringstream report;
  for (const Failure& f : failures) {
    report << "run " << f.run << " of " << std::filesystem::path(f.program).filename().string() << (f.how == Removal::kDestroyWindow ? ": window destroyed " : ": client killed ")
           << f.after_us << " us after it was made" << (f.wm ? " (window manager)" : "") << ": " << f.err << "\n";
  }
  EXPECT_EQ(windows_seen, kRuns) << report.str();
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << kRuns << " runs did not end:\n" << report.str();
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// The first window named `title` that shows on the server; 0 when none
// showed within `limit`.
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
                 (c.then == Then::kKey ? "a key" : c.then == Then::kClose ? "a close" : "SIGTERM"));
    const pid_t pid = Spawn({PLASMA_FIXED_BIN, "--display=window", "--keys=a,b"}, ForTheProgram(Environment(server.name())), dir,
                            "held", -1, c.out);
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
      case Then::kClose:
        XDestroyWindow(x, w);
        break;
      case Then::kSignal:
        kill(pid, SIGTERM);
        break;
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

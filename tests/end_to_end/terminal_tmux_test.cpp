// The built program in a real terminal: a tmux pane, driven with its keys.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "contact_address.h"
#include "tests/support/run_program.h"
#include "tests/support/spawn.h"

namespace {

using namespace std::chrono_literals;

using testing_support::ReadFile;

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The whole of a file of digits (and a line end) as a positive number.
std::optional<pid_t> Number(const std::string& text) {
  std::size_t end = 0;
  long v = 0;
  try {
    v = std::stol(text, &end);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (v <= 0 || text.find_first_not_of("\n", end) != std::string::npos) return std::nullopt;
  return static_cast<pid_t>(v);
}

bool HaveTmux() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

// One tmux server of its own, with one 100 x 40 pane running the program
// from a shell script that notes the terminal settings around it.
class Pane {
 public:
  explicit Pane(const std::string& env, const std::string& program = PLASMA_FIXED_BIN,
                const std::string& graphics = "--terminal-graphics=half")
      : dir_(testing_support::TempDir()), socket_(NewSocket()) {
    const std::string script = dir_ + "/run.sh";
    std::ofstream(script) << "stty -g > " << dir_ << "/before\n"
                          << "exec 3<&0\n"
                          << env << " " << program << " --display=terminal " << graphics << " <&3 3<&- &\n"
                          << "echo $! > " << dir_ << "/pid\n"
                          << "wait $!\n"
                          << "echo $? > " << dir_ << "/code.tmp\n"
                          << "stty -g > " << dir_ << "/after\n"
                          << "mv " << dir_ << "/code.tmp " << dir_ << "/code\n"
                          << "exec sleep 600\n";
    Tmux("new-session -d -x 100 -y 40 " + Quote("sh " + script));
  }
  // An interactive shell with job control instead, at a "$ " prompt.
  struct Shell {};
  explicit Pane(Shell) : dir_(testing_support::TempDir()), socket_(NewSocket()) {
    Tmux("new-session -d -x 100 -y 40 " + Quote("env PS1='$ ' bash --norc --noprofile -i"));
  }
  ~Pane() { Tmux("kill-server"); }

  std::string Tmux(const std::string& args) const {
    const std::string cmd = "tmux -L " + socket_ + " -f /dev/null " + args + " 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char buf[4096];
      for (std::size_t k; (k = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, k);
      pclose(p);
    }
    return out;
  }
  std::string Capture(bool escapes = false) const { return Tmux(std::string("capture-pane -p") + (escapes ? " -e" : "")); }
  void Keys(const std::string& keys) const { Tmux("send-keys " + keys); }

  // Polls until the condition holds; generous, as a loaded machine is slow.
  template <typename F>
  bool WaitFor(F condition, std::chrono::seconds limit = 30s) const {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
      if (condition()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return condition();
  }
  bool Shows(const std::string& text, bool escapes = false) const {
    return WaitFor([&] { return Capture(escapes).find(text) != std::string::npos; });
  }
  std::optional<int> Code() const {
    if (!WaitFor([&] { return !ReadFile(dir_ + "/code").empty(); })) return std::nullopt;
    return std::stoi(ReadFile(dir_ + "/code"));
  }
  // The program's process id, or 0 when the script never wrote one.
  pid_t Pid() const {
    std::optional<pid_t> pid;
    WaitFor([&] { return (pid = Number(ReadFile(dir_ + "/pid"))).has_value(); });
    return pid.value_or(0);
  }
  std::string Settings(const char* which) const { return ReadFile(dir_ + "/" + which); }
  std::string Format(const std::string& f) const { return Tmux("display-message -p " + Quote(f)); }

 private:
  static std::string NewSocket() {
    static int n = 0;
    return "plasma-test-" + std::to_string(getpid()) + "-" + std::to_string(n++);
  }

  std::string dir_, socket_;
};

// A running child of `parent` by the name `name`, or 0.
pid_t ChildOf(pid_t parent, const std::string& name) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::optional<pid_t> pid = Number(entry.path().filename().string());
    if (!pid) continue;
    // pid (comm) state ppid ...
    const std::string stat = ReadFile(entry.path().string() + "/stat");
    const auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size()) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent && state != "Z" && stat.substr(open + 1, close - open - 1) == name.substr(0, 15)) return *pid;
  }
  return 0;
}

const char kIntro[] = "This program will only do one thing";
const char kFirstClosing[] = "I'm gonna say this again because";

void ExpectRestored(const Pane& pane) {
  EXPECT_EQ(pane.Settings("after"), pane.Settings("before"));
  EXPECT_FALSE(pane.Settings("before").empty());
  EXPECT_EQ(pane.Format("#{alternate_on} #{cursor_flag}"), "0 1\n");
}

TEST(Tmux, RunsInThePaneWithKeysAndLeavesTheTerminalAsItWas) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  for (const char* env : {"COLORTERM=truecolor", "COLORTERM="}) {
    SCOPED_TRACE(env);
    Pane pane(std::string("env ") + env);
    ASSERT_TRUE(pane.Shows(kIntro)) << pane.Capture();
    pane.Keys("Enter");
    // The animation: coloured half blocks on the alternate screen.
    const std::string colour = std::string(env) == "COLORTERM=" ? "\x1b[38;5;" : "\x1b[38;2;";
    ASSERT_TRUE(pane.Shows("\u2580")) << pane.Capture();
    EXPECT_TRUE(pane.Shows(colour, true));
    EXPECT_EQ(pane.Format("#{alternate_on} #{cursor_flag}"), "1 0\n");
    pane.Keys("x");
    ASSERT_EQ(pane.Code(), 0) << pane.Capture();
    // Text mode again: the screen cleared, the closing lines at the top.
    const std::string screen = pane.Capture();
    EXPECT_EQ(screen.rfind(kFirstClosing, 0), 0u) << screen;
    EXPECT_NE(screen.find("comments " + std::string(ContactAddress) + " is the place to write."), std::string::npos);
    EXPECT_EQ(screen.find("\u2580"), std::string::npos);
    ExpectRestored(pane);
  }
}

// The picture's way of drawing left to the program: tmux passes neither
// kitty graphics nor sixel through, so the sextant mosaic, without asking.
TEST(Tmux, AutoDrawsTheSextantMosaicUnderTmux) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  Pane pane("env COLORTERM=truecolor", PLASMA_FIXED_BIN, "-v");
  ASSERT_TRUE(pane.Shows(kIntro)) << pane.Capture();
  EXPECT_NE(pane.Capture().find("terminal graphics: sextant mosaic in 24-bit colour (a multiplexer passes no pictures "
                                "through)"),
            std::string::npos)
      << pane.Capture();
  pane.Keys("Enter");
  // Sextants (U+1FB00 to U+1FB3B, in UTF-8 F0 9F AC 80 to F0 9F AC BB) among
  // the cells; no image sequences reach tmux.
  ASSERT_TRUE(pane.Shows("\xf0\x9f\xac")) << pane.Capture();
  const std::string screen = pane.Capture(true);
  EXPECT_NE(screen.find("\x1b[38;2;"), std::string::npos);
  EXPECT_EQ(screen.find("\x1bP"), std::string::npos);
  EXPECT_EQ(screen.find("\x1b_G"), std::string::npos);
  pane.Keys("x");
  ASSERT_EQ(pane.Code(), 0) << pane.Capture();
  EXPECT_EQ(pane.Capture().find("\xf0\x9f\xac"), std::string::npos);
  ExpectRestored(pane);
}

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

TEST(Tmux, ResizingRedrawsAtTheNewSize) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  Pane pane("env");
  ASSERT_TRUE(pane.Shows(kIntro)) << pane.Capture();
  pane.Keys("Enter");
  ASSERT_TRUE(pane.Shows("\u2580")) << pane.Capture();
  pane.Tmux("resize-window -x 60 -y 20");
  // 60 x 20: a picture of 53 x 20 cells from column 3.
  const std::string row = std::string(3, ' ') + [] {
    std::string s;
    for (int i = 0; i < 53; ++i) s += "\u2580";
    return s;
  }();
  EXPECT_TRUE(pane.WaitFor([&] {
    const std::string screen = pane.Capture();
    return screen.rfind(row + "\n", 0) == 0;
  })) << pane.Capture();
  pane.Keys("Escape");
  ASSERT_EQ(pane.Code(), 0) << pane.Capture();
  ExpectRestored(pane);
}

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

const char* const kFixedLines[] = {
    "This program will only do one thing :(.",
    "It will our plasma in realtime uintil you press a key.",
    "Change the numbers have a play thats what its here for.",
    "This program will be faster though because it uses arrays",
    "This one uses fixed point and it will be even faster",
    "I'm gonna say this again because it's evident in this program a lot",
    "This code is sloooow do not write to me saying that, I know.",
    "Write to me if you code any plasma's though and I'll send you some",
};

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
    pane.Keys(Quote("env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(PLASMA_FIXED_BIN) +
                    " --terminal-graphics=half" + c.redirect + log) +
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

// The window's host controls in a terminal that sends Ctrl with the
// function keys: Ctrl+F7 holds the picture, Ctrl+F8 shows one more frame,
// Ctrl+F7 again lets it move on; none of them reaches the program, and
// Ctrl+C keeps its meaning.
TEST(Tmux, CtrlF7PausesTheAnimationAndCtrlF8StepsIt) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  Pane pane("env COLORTERM=truecolor");
  ASSERT_TRUE(pane.Shows(kIntro)) << pane.Capture();
  pane.Keys("Enter");
  ASSERT_TRUE(pane.Shows("\u2580")) << pane.Capture();
  auto moving = [&] {
    const std::string a = pane.Capture(true);
    std::this_thread::sleep_for(500ms);
    return pane.Capture(true) != a;
  };
  EXPECT_TRUE(moving());
  pane.Keys("C-F7");
  std::this_thread::sleep_for(300ms);
  const std::string held = pane.Capture(true);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(pane.Capture(true), held) << "the picture moved while paused";
  pane.Keys("C-F8");
  EXPECT_TRUE(pane.WaitFor([&] { return pane.Capture(true) != held; }, 5s)) << "a step showed nothing new";
  std::this_thread::sleep_for(300ms);
  const std::string stepped = pane.Capture(true);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(pane.Capture(true), stepped) << "more than one frame for a step";
  pane.Keys("C-F7");
  EXPECT_TRUE(pane.WaitFor([&] { return moving(); }, 5s)) << "still paused";
  pane.Keys("C-c");  // a key for the program: it ends the animation
  ASSERT_EQ(pane.Code(), 0) << pane.Capture();
  EXPECT_EQ(pane.Capture().rfind(kFirstClosing, 0), 0u) << pane.Capture();
  ExpectRestored(pane);
}

}  // namespace

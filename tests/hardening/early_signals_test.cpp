// A signal before the program's own code has run far.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "outside_world.h"
#include "tests/support/programs.h"
#include "tests/support/run_program.h"
#include "tests/support/spawn.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using testing_support::ExitCode;
using testing_support::Launch;
using testing_support::PlasmaFixed;
using testing_support::ReadFile;
using namespace outside_world;

// strace sends the signal at the first call of a system call that the
// libraries' own start-up makes, before main: the run still ends through the
// host, with the signal's code, as a signal later would.
// This environment, with the leak check of a sanitizer build off: it cannot
// work under ptrace.
std::vector<std::string> EnvironmentUnderStrace() {
  std::vector<std::string> env;
  std::string asan = "ASAN_OPTIONS=detect_leaks=0";
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("ASAN_OPTIONS=", 0) == 0) {
      asan = entry + ":detect_leaks=0";
    } else {
      env.push_back(entry);
    }
  }
  env.push_back(asan);
  return env;
}

TEST(EarlySignals, AreActedOnAsLaterOnes) {
  const std::string strace = "/usr/bin/strace";
  if (access(strace.c_str(), X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  const auto env = EnvironmentUnderStrace();
  struct Case {
    const char* sig;
    int exit_code;
  };
  const Case cases[] = {{"SIGTERM", 143}, {"SIGINT", 130}, {"SIGHUP", 129}};
  // prctl: the capability library asks for its bounding set; sched_getaffinity:
  // the thread libraries count the processors.
  int calls = 0;
  for (const char* call : {"prctl", "sched_getaffinity"}) {
    {
      // Only where the libraries here make the call before main.
      Folder dir;
      Launch look;
      look.argv = {strace,
                   "-qq",
                   "-o",
                   dir / "calls.txt",
                   "-e",
                   std::string("trace=") + call + ",write",
                   PlasmaFixed().binary,
                   "--version"};
      look.out_path = dir / "out.txt";
      look.env = env;
      ASSERT_EQ(ExitCode(WaitFor(testing_support::Spawn(look)).status), 0);
      if (ReadFile(dir / "calls.txt").rfind(call, 0) != 0) continue;
      ++calls;
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.sig) + " at the first " + call);
      Folder dir;
      Launch launch;
      launch.argv = {strace,
                     "-f",
                     "-qq",
                     "-o",
                     "/dev/null",
                     "-e",
                     std::string("trace=") + call,
                     "-e",
                     std::string("inject=") + call + ":signal=" + c.sig + ":when=1",
                     PlasmaFixed().binary,
                     "--display=none",
                     "--frames",
                     "2"};
      launch.out_path = dir / "out.txt";
      launch.err_path = dir / "err.txt";
      launch.env = env;
      const Ended e = WaitFor(testing_support::Spawn(launch));
      ASSERT_FALSE(e.timed_out);
      EXPECT_TRUE(WIFEXITED(e.status)) << "ended by the signal itself, not by the host";
      EXPECT_EQ(ExitCode(e.status), c.exit_code);
      EXPECT_EQ(ReadFile(dir / "out.txt"), "") << "the program went on after the signal";
      EXPECT_EQ(ReadFile(dir / "err.txt"), "");
    }
  }
  if (calls == 0) GTEST_SKIP() << "the libraries here make none of these calls before the program writes";
}

// A program on a terminal of its own (a pty it has as its controlling
// terminal), what it wrote there, and the terminal's settings at its end.
struct OnTerminal {
  int status = 0;
  bool timed_out = false;
  std::string output;
  termios after{};
};

// Runs `argv` on a fresh pty; SIGTERM is sent once the output holds
// `signal_after`, when one is given.
OnTerminal RunOnTerminal(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const std::string& signal_after = "") {
  OnTerminal t;
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = 30;
  size.ws_col = 100;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    ADD_FAILURE() << "no pty";
    return t;
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    close(master);
    if (slave > 2) close(slave);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  bool signalled = signal_after.empty();
  bool ended = false;
  for (const auto limit = std::chrono::steady_clock::now() + 30s;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 10) == 1 && (p.revents & POLLIN)) {
      char buffer[65536];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) t.output.append(buffer, static_cast<std::size_t>(n));
    }
    if (!signalled && t.output.find(signal_after) != std::string::npos) {
      kill(pid, SIGTERM);
      signalled = true;
    }
    if (!ended && waitpid(pid, &t.status, WNOHANG) == pid) ended = true;
    // Ended, and all it wrote read.
    if (ended && (poll(&p, 1, 0) != 1 || !(p.revents & POLLIN))) break;
    if (std::chrono::steady_clock::now() > limit) {
      t.timed_out = true;
      if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &t.status, 0);
      }
      break;
    }
  }
  tcgetattr(slave, &t.after);
  close(slave);
  close(master);
  return t;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// On a terminal, a signal before main leaves it as a signal at the prompt
// does: the run ends through the host, the settings are given back, and what
// was turned on (the alternate screen, the hidden cursor) is turned off.
TEST(EarlySignals, LeaveTheTerminalAsALaterOneDoes) {
  const std::string strace = "/usr/bin/strace";
  if (access(strace.c_str(), X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  std::vector<std::string> env = EnvironmentUnderStrace();
  std::erase_if(env, [](const std::string& e) { return e.rfind("DISPLAY=", 0) == 0 || e.rfind("TERM=", 0) == 0; });
  env.push_back("TERM=xterm-256color");
  const std::vector<std::string> program = {PlasmaFixed().binary, "--display=terminal", "--terminal-graphics=half"};
  struct Case {
    const char* when;
    std::vector<std::string> launcher;
    std::string signal_after;  // sent by the test once the output holds this
  };
  const Case cases[] = {
      {"before main",
       {strace, "-f", "-qq", "-o", "/dev/null", "-e", "trace=prctl", "-e", "inject=prctl:signal=SIGTERM:when=1"},
       ""},
      {"at the prompt", {}, "It will our plasma"},
  };
  std::string early_rest;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    std::vector<std::string> argv = c.launcher;
    argv.insert(argv.end(), program.begin(), program.end());
    const OnTerminal t = RunOnTerminal(argv, env, c.signal_after);
    ASSERT_FALSE(t.timed_out) << t.output;
    EXPECT_TRUE(WIFEXITED(t.status)) << "ended by the signal itself, not by the host";
    EXPECT_EQ(ExitCode(t.status), 143);
    EXPECT_TRUE((t.after.c_lflag & ICANON) && (t.after.c_lflag & ECHO) && (t.after.c_lflag & ISIG) &&
                (t.after.c_oflag & OPOST))
        << "lflag " << std::hex << t.after.c_lflag << " oflag " << t.after.c_oflag;
    EXPECT_EQ(Count(t.output, "\x1b[?1049h"), Count(t.output, "\x1b[?1049l")) << "alternate screen";
    EXPECT_EQ(Count(t.output, "\x1b[>"), Count(t.output, "\x1b[<u")) << "keyboard mode";
    const auto hidden = t.output.rfind("\x1b[?25l");
    EXPECT_TRUE(hidden == std::string::npos || t.output.rfind("\x1b[?25h") > hidden) << "cursor left hidden";
    // Without the lines of introduction the later signal let through, the
    // same sequences.
    std::string rest = t.output;
    for (const auto& line : PlasmaFixed().intro) {
      if (const auto at = rest.find(line + "\r\n"); at != std::string::npos) rest.erase(at, line.size() + 2);
    }
    if (c.signal_after.empty()) {
      EXPECT_EQ(rest, t.output) << "the program went on after the signal";
      early_rest = rest;
    } else {
      EXPECT_EQ(rest, early_rest);
    }
  }
}

}  // namespace

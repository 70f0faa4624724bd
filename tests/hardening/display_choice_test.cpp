// Where `--display=auto` ends up headless (no window system, no terminal to
// run from), the run is paced as a display would pace it and says how it
// ends; an explicit --display=none runs unpaced unless --fps is given.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_program.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Outcome {
  std::string out, err;
  int exit_code = -1;
  Clock::duration took{};
};

// Runs the program in a session of its own (no controlling terminal), with
// no window system in its environment, standard input from /dev/null and
// its output into files. With `interrupt`, sends SIGINT once standard error
// has a line.
Outcome RunWithNothingToShowOn(const std::vector<std::string>& args, bool interrupt = false) {
  const std::string dir = testing_support::TempDir();
  const std::string out = dir + "/out", err = dir + "/err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "WAYLAND_DISPLAY=", 16) != 0) env_text.push_back(*e);
  }
  std::vector<char*> env;
  for (auto& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  Outcome o;
  pid_t pid = -1;
  const auto start = Clock::now();
  const int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return o;
  bool interrupted = false;
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (Clock::now() - start > 60s) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    if (interrupt && !interrupted && Slurp(err).find('\n') != std::string::npos) {
      kill(pid, SIGINT);
      interrupted = true;
    }
    std::this_thread::sleep_for(5ms);
  }
  o.took = Clock::now() - start;
  o.out = Slurp(out);
  o.err = Slurp(err);
  o.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return o;
}

TEST(DisplayChoice, AutoWithNothingToShowOnSaysHowTheRunEnds) {
  const Outcome o = RunWithNothingToShowOn({PLASMA_TRICKS_BIN}, /*interrupt=*/true);
  EXPECT_EQ(o.err,
            "plasma-tricks: no window or terminal to show it: running headless until Ctrl+C (or give --frames N)\n");
  EXPECT_EQ(o.exit_code, 130);
  // Its Enter was typed: the lines of introduction, and no closing lines.
  EXPECT_EQ(testing_support::Lines(o.out).size(), 6u) << o.out;
}

TEST(DisplayChoice, OnlyAutoFallingBackToHeadlessIsPaced) {
  // 70 frames take a second at the default pace; unpaced, a few milliseconds.
  struct Case {
    std::vector<std::string> args;
    bool paced;
  } cases[] = {
      {{PLASMA_TRICKS_BIN, "--frames", "70"}, true},
      {{PLASMA_TRICKS_BIN, "--display=auto", "--frames", "70", "--fps", "0"}, false},
      {{PLASMA_TRICKS_BIN, "--display=none", "--frames", "70"}, false},
      {{PLASMA_TRICKS_BIN, "--display=none", "--frames", "70", "--fps", "70"}, true},
      {{PLASMA_PALETTE_BIN, "--frames", "70"}, true},
  };
  for (const Case& c : cases) {
    const std::string what = c.args.size() > 1 ? c.args[1] + " " + c.args.back() : "";
    const Outcome o = RunWithNothingToShowOn(c.args);
    EXPECT_EQ(o.exit_code, 0) << what << ": " << o.err;
    // With --frames the run ends by itself: nothing to say.
    EXPECT_EQ(o.err, "") << what;
    if (c.paced) {
      EXPECT_GE(o.took, 900ms) << what;
    } else {
      EXPECT_LT(o.took, 900ms) << what;
    }
  }
}

}  // namespace

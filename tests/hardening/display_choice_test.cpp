// Where `--display=auto` ends up headless (no window system, no terminal to
// run from), the run is paced as a display would pace it and says how it
// ends; an explicit --display=none runs unpaced unless --fps is given.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/programs.h"
#include "tests/support/run_program.h"
#include "tests/support/spawn.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using testing_support::ReadFile;

struct Outcome {
  std::string out, err;
  int exit_code = -1;
  Clock::duration took{};
};

// Runs the program in a session of its own (no controlling terminal), with
// no window system in its environment, standard input from /dev/null and
// its output into files. With `interrupt_after` lines, sends SIGINT once
// standard error has a line and standard output that many lines (a signal
// that comes sooner ends the run at its first line).
Outcome RunWithNothingToShowOn(const std::vector<std::string>& args, std::size_t interrupt_after = 0) {
  const std::string dir = testing_support::TempDir();
  const std::string out = dir + "/out", err = dir + "/err";
  testing_support::Launch launch;
  launch.argv = args;
  launch.env.emplace();
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "WAYLAND_DISPLAY=", 16) != 0)
      launch.env->push_back(*e);
  }
  launch.out_path = out;
  launch.err_path = err;
  launch.new_session = true;
  Outcome o;
  const auto start = Clock::now();
  pid_t pid = -1;
  try {
    pid = testing_support::Spawn(launch);
  } catch (const std::runtime_error&) {
    return o;
  }
  bool interrupted = false;
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (Clock::now() - start > 60s) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    if (interrupt_after > 0 && !interrupted && ReadFile(err).find('\n') != std::string::npos &&
        testing_support::Lines(ReadFile(out)).size() >= interrupt_after) {
      kill(pid, SIGINT);
      interrupted = true;
    }
    std::this_thread::sleep_for(5ms);
  }
  o.took = Clock::now() - start;
  o.out = ReadFile(out);
  o.err = ReadFile(err);
  o.exit_code = testing_support::ExitCode(status);
  return o;
}

TEST(DisplayChoice, AutoWithNothingToShowOnSaysHowTheRunEnds) {
  const Outcome o = RunWithNothingToShowOn({testing_support::PlasmaTricks().binary}, /*interrupt_after=*/6);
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
      {{testing_support::PlasmaTricks().binary, "--frames", "70"}, true},
      {{testing_support::PlasmaTricks().binary, "--display=auto", "--frames", "70", "--fps", "0"}, false},
      {{testing_support::PlasmaTricks().binary, "--display=none", "--frames", "70"}, false},
      {{testing_support::PlasmaTricks().binary, "--display=none", "--frames", "70", "--fps", "70"}, true},
      {{testing_support::PlasmaPalette().binary, "--frames", "70"}, true},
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

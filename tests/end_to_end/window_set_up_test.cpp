// How a run in a window ends when its first window is taken away by another
// client at a random moment of its set-up, some hundreds of times: each run
// ends within a few seconds, whether the window was destroyed, as `xdotool
// windowclose` does, or the program's connection was killed, as `xdotool
// windowkill` does.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/spawn.h"
#include "window_ends_harness.h"

namespace {

using namespace window_ends;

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

enum class Removal { kDestroyWindow, kKillClient };

// What happened to one run.
struct Outcome {
  bool window_seen = false;
  bool ended = false;
  int code = -1;        // its exit status, once ended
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
    const pid_t g =
        Spawn({gdb, "-batch", "-p", std::to_string(pid), "-ex", "thread apply all bt"}, Environment(""), dir, "gdb");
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
                              (outcome.window_seen ? "" : "no window came; ") + err + outcome.threads});
        }
      }
    });
  }
  for (auto& t : workers) t.join();
  std::ostringstream report;
  for (const Failure& f : failures) {
    report << "run " << f.run << " of " << std::filesystem::path(f.program).filename().string()
           << (f.how == Removal::kDestroyWindow ? ": window destroyed " : ": client killed ") << f.after_us
           << " us after it was made" << (f.wm ? " (window manager)" : "") << ": " << f.err << "\n";
  }
  EXPECT_EQ(windows_seen, kRuns) << report.str();
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << kRuns << " runs did not end:\n" << report.str();
  std::filesystem::remove_all(dir);
}

}  // namespace

// Every way out of a program run headless, in each state: the exit code, the
// text written, and a screenshot still saved where one was asked for.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/png_reader.h"
#include "tests/support/programs.h"
#include "tests/support/run_program.h"
#include "tests/support/spawn.h"

namespace {

using testing_support::Lines;
using testing_support::Process;

using testing_support::AllPrograms;
using testing_support::PlasmaFixed;
using testing_support::ProgramEntry;
using testing_support::QueuePrograms;

struct SignalCase {
  int sig;
  int exit_code;
};
const SignalCase kSignals[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};

TEST(ExitPaths, ASignalAtThePromptEndsTheRunAtOnce) {
  for (const ProgramEntry* p : QueuePrograms()) {
    for (const SignalCase& s : kSignals) {
      Process run(p->binary, {"--display=none", "--keys="});  // nothing is typed
      ASSERT_TRUE(run.WaitForLines(p->intro.size())) << p->name;
      run.Signal(s.sig);
      const auto r = run.Wait(std::chrono::seconds(20));
      ASSERT_FALSE(r.timed_out) << p->name << " signal " << s.sig;
      EXPECT_EQ(r.exit_code, s.exit_code) << p->name;
      EXPECT_EQ(Lines(r.out), p->intro) << p->name;
      EXPECT_EQ(r.err, "") << p->name;
    }
  }
}

TEST(ExitPaths, ASignalWhileDrawingKeepsTheLastCompletedFrame) {
  for (const ProgramEntry* p : AllPrograms()) {
    for (const SignalCase& s : kSignals) {
      const std::string dir = testing_support::TempDir();
      const std::string shot = dir + "/last.png", gif = dir + "/run.gif";
      // Paced, so that the frame it stops at is a small one; the recording,
      // written as it goes, shows when the first frames are complete.
      const auto start = std::chrono::steady_clock::now();
      Process run(p->binary, {"--display=none", "--fps", "70", "--screenshot", shot, "--record", gif});
      // It grows in a new file beside its name until it is complete.
      const auto recorded = [&dir] {
        std::uintmax_t size = 0;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
          const auto n = e.file_size(ec);
          if (!ec) size += n;
        }
        return size >= 2000;
      };
      for (auto limit = start + std::chrono::seconds(30); std::chrono::steady_clock::now() < limit && !recorded();) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ASSERT_TRUE(recorded()) << p->name << ": no frame was recorded";
      run.Signal(s.sig);
      const auto r = run.Wait(std::chrono::seconds(20));
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      ASSERT_FALSE(r.timed_out) << p->name << " signal " << s.sig;
      EXPECT_EQ(r.exit_code, s.exit_code) << p->name;
      EXPECT_EQ(Lines(r.out), p->intro) << p->name;
      EXPECT_EQ(r.err, p->name + ": recording to '" + gif +
                           "' until the program ends or is interrupted (--frames N stops it after N frames)\n")
          << p->name;

      // The screenshot is one of the frames drawn, complete: at 70 frames a
      // second, no later than the time the run took allows.
      const auto png = testing_support::ReadIndexedPng(shot);
      ASSERT_TRUE(png) << p->name;
      testing_support::FrameSequence frames(*p);
      const int most = static_cast<int>(70 * seconds) + 2;
      int found = 0;
      for (int k = 1; k <= most && !found; ++k) {
        if (frames.Next() == png->pixels) found = k;
      }
      EXPECT_GE(found, 1) << p->name << ": the screenshot is none of frames 1 to " << most;
    }
  }
}

// Runs the program with its standard output going to `fd_for_stdout`.
testing_support::RunResult RunWithOutput(const std::string& program, int fd_for_stdout,
                                         const std::vector<std::string>& args) {
  return testing_support::Run(program, args, std::chrono::seconds(60), fd_for_stdout);
}

// strace delivers the signal as the last closing line is written, after the
// program's last look at the keyboard, or as a closing line goes out: the
// run still ends with the signal's code, as it was sent to a running
// program. plasma-fixed writes its 5 + 4 lines with one write each; only
// the writes to its output count (-P), not those of a sanitizer's runtime.
TEST(ExitPaths, ASignalDuringTheClosingLinesStillDecidesTheCode) {
  const std::string strace = "/usr/bin/strace";
  if (access(strace.c_str(), X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  // A traced process cannot have its leaks checked.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string no_leak_check = std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0";
  const std::string out = testing_support::TempDir() + "/out.txt";
  const struct {
    const char* name;
    int exit_code;
  } signals[] = {{"SIGINT", 130}, {"SIGTERM", 143}, {"SIGHUP", 129}};
  for (const auto& sig : signals) {
    for (const std::size_t line : {std::size_t{7}, std::size_t{9}}) {
      SCOPED_TRACE(std::string(sig.name) + " at line " + std::to_string(line));
      const std::string inject = std::string("inject=write:signal=") + sig.name + ":when=" + std::to_string(line);
      const auto r = testing_support::Run(
          "/bin/sh", {"-c",
                      "exec env \"$0\" " + strace + " -qq -o /dev/null -P \"$1\" -e trace=write -e " + inject +
                          " \"$2\" --display=none --frames=1 > \"$1\"",
                      no_leak_check, out, PlasmaFixed().binary});
      ASSERT_FALSE(r.timed_out);
      EXPECT_EQ(r.exit_code, sig.exit_code) << r.err;
      const std::vector<std::string> text = PlasmaFixed().Text();
      EXPECT_EQ(Lines(testing_support::ReadFile(out)), std::vector<std::string>(text.begin(), text.begin() + line));
    }
  }
}

TEST(ExitPaths, AClosedOutputPipeEndsTheRunQuietly) {
  for (const ProgramEntry* p : QueuePrograms()) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);  // nobody reads
    const auto r = RunWithOutput(p->binary, fds[1], {"--display=none", "--frames", "1"});
    close(fds[1]);
    EXPECT_EQ(r.exit_code, 141) << p->name;
    EXPECT_EQ(r.err, "") << p->name;
  }
}

TEST(ExitPaths, AFullOutputIsAnError) {
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  const auto r = RunWithOutput(testing_support::PlasmaFixed().binary, full, {"--display=none", "--frames", "1"});
  close(full);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "plasma-fixed: cannot write to standard output: No space left on device\n");
}

TEST(ExitPaths, StandardInputIsNeverRead) {
  // At end of file, or not a terminal, makes no difference headless.
  for (const ProgramEntry* p : QueuePrograms()) {
    const auto r = testing_support::Run(p->binary, {"--display=none", "--frames", "2"});
    EXPECT_EQ(r.exit_code, 0) << p->name;
    EXPECT_EQ(Lines(r.out), p->Text()) << p->name;
  }
}

}  // namespace

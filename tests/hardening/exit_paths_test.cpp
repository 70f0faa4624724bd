// Every way out of a program run headless, in each state: the exit code, the
// text written, and a screenshot still saved where one was asked for.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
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

#include "plasma-array/plasma_array.h"
#include "plasma-fixed/plasma_fixed.h"
#include "plasma-palette/plasma_palette.h"
#include "plasma-tricks/plasma_tricks.h"
#include "tests/support/png_reader.h"
#include "tests/support/run_program.h"
#include "tests/support/spawn.h"
#include "video/video.h"

extern char** environ;

namespace {

using testing_support::Lines;
using testing_support::Process;

struct Program {
  const char* path;
  std::size_t intro_lines;  // lines written before the prompt
};

const Program kQueuePrograms[] = {
    {PLASMA_ARRAY_BIN, 4},
    {PLASMA_FIXED_BIN, 5},
    {PLASMA_TRICKS_BIN, 6},
};

struct SignalCase {
  int sig;
  int exit_code;
};
const SignalCase kSignals[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};

TEST(ExitPaths, ASignalAtThePromptEndsTheRunAtOnce) {
  for (const Program& p : kQueuePrograms) {
    for (const SignalCase& s : kSignals) {
      Process run(p.path, {"--display=none", "--keys="});  // nothing is typed
      ASSERT_TRUE(run.WaitForLines(p.intro_lines)) << p.path;
      run.Signal(s.sig);
      const auto r = run.Wait(std::chrono::seconds(20));
      ASSERT_FALSE(r.timed_out) << p.path << " signal " << s.sig;
      EXPECT_EQ(r.exit_code, s.exit_code) << p.path;
      EXPECT_EQ(Lines(r.out).size(), p.intro_lines) << p.path;
      EXPECT_EQ(r.err, "") << p.path;
    }
  }
}

// The pictures of frames 1, 2, ... as each program draws them headless.
class FrameSequence {
 public:
  explicit FrameSequence(const std::string& program) : program_(program) {
    InitVideo();
    if (program_ == PLASMA_ARRAY_BIN) array_ = plasma_array::BuildSineTable();
    if (program_ == PLASMA_FIXED_BIN) fixed_ = plasma_fixed::BuildSineTable();
    if (program_ == PLASMA_TRICKS_BIN) tricks_ = plasma_tricks::BuildSineTable();
    if (program_ == PLASMA_PALETTE_BIN) palette_ = plasma_palette::BuildSineTable();
  }
  // The next frame's picture.
  const pc::Surface& Next() {
    ++frame_;
    const auto f16 = static_cast<std::uint16_t>(frame_);
    if (program_ == PLASMA_ARRAY_BIN) plasma_array::DrawFrame(array_, static_cast<std::int16_t>(f16), *surface_);
    if (program_ == PLASMA_FIXED_BIN) plasma_fixed::DrawFrame(fixed_, static_cast<std::int16_t>(f16), *surface_);
    if (program_ == PLASMA_TRICKS_BIN) plasma_tricks::DrawFrame(tricks_, f16, *surface_);
    // Headless, the port shows the release of Enter at every frame start.
    if (program_ == PLASMA_PALETTE_BIN) plasma_palette::Step(palette_, state_, 0x9C, *surface_);
    return *surface_;
  }

 private:
  std::string program_;
  int frame_ = 0;
  std::unique_ptr<pc::Surface> surface_ = std::make_unique<pc::Surface>();
  plasma_array::SineTableType array_{};
  plasma_fixed::SineTableType fixed_{};
  plasma_tricks::SineTableType tricks_{};
  plasma_palette::SineTableType palette_{};
  plasma_palette::LoopState state_;
};

TEST(ExitPaths, ASignalWhileDrawingKeepsTheLastCompletedFrame) {
  std::vector<Program> programs(std::begin(kQueuePrograms), std::end(kQueuePrograms));
  programs.push_back({PLASMA_PALETTE_BIN, 0});
  for (const Program& p : programs) {
    for (const SignalCase& s : kSignals) {
      const std::string dir = testing_support::TempDir();
      const std::string shot = dir + "/last.png", gif = dir + "/run.gif";
      // Paced, so that the frame it stops at is a small one; the recording,
      // written as it goes, shows when the first frames are complete.
      const auto start = std::chrono::steady_clock::now();
      Process run(p.path, {"--display=none", "--fps", "70", "--screenshot", shot, "--record", gif});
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
      ASSERT_TRUE(recorded()) << p.path << ": no frame was recorded";
      run.Signal(s.sig);
      const auto r = run.Wait(std::chrono::seconds(20));
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      ASSERT_FALSE(r.timed_out) << p.path << " signal " << s.sig;
      EXPECT_EQ(r.exit_code, s.exit_code) << p.path;
      EXPECT_EQ(Lines(r.out).size(), p.intro_lines) << p.path;
      const std::string name = std::filesystem::path(p.path).filename().string();
      EXPECT_EQ(r.err, name + ": recording to '" + gif +
                           "' until the program ends or is interrupted (--frames N stops it after N frames)\n")
          << p.path;

      // The screenshot is one of the frames drawn, complete: at 70 frames a
      // second, no later than the time the run took allows.
      const auto png = testing_support::ReadIndexedPng(shot);
      ASSERT_TRUE(png) << p.path;
      FrameSequence frames(p.path);
      const int most = static_cast<int>(70 * seconds) + 2;
      int found = 0;
      for (int k = 1; k <= most && !found; ++k) {
        const pc::Surface& f = frames.Next();
        if (std::equal(f.begin(), f.end(), png->pixels.begin(), png->pixels.end())) found = k;
      }
      EXPECT_GE(found, 1) << p.path << ": the screenshot is none of frames 1 to " << most;
    }
  }
}

// Runs the program with its standard output going to `fd_for_stdout`.
testing_support::RunResult RunWithOutput(const char* program, int fd_for_stdout,
                                         const std::vector<std::string>& args) {
  const std::string err_path = testing_support::TempDir() + "/err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fd_for_stdout, 1);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv{const_cast<char*>(program)};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  EXPECT_EQ(posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
  testing_support::RunResult r;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  FILE* err = std::fopen(err_path.c_str(), "r");
  char buf[4096];
  for (std::size_t n; err && (n = std::fread(buf, 1, sizeof buf, err)) > 0;) r.err.append(buf, n);
  if (err) std::fclose(err);
  return r;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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
          "/bin/sh", {"-c", "exec env \"$0\" " + strace + " -qq -o /dev/null -P \"$1\" -e trace=write -e " + inject +
                                " \"$2\" --display=none --frames=1 > \"$1\"",
                      no_leak_check, out, PLASMA_FIXED_BIN});
      ASSERT_FALSE(r.timed_out);
      EXPECT_EQ(r.exit_code, sig.exit_code) << r.err;
      EXPECT_EQ(Lines(ReadAll(out)).size(), line);
    }
  }
}

TEST(ExitPaths, AClosedOutputPipeEndsTheRunQuietly) {
  for (const Program& p : kQueuePrograms) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);  // nobody reads
    const auto r = RunWithOutput(p.path, fds[1], {"--display=none", "--frames", "1"});
    close(fds[1]);
    EXPECT_EQ(r.exit_code, 141) << p.path;
    EXPECT_EQ(r.err, "") << p.path;
  }
}

TEST(ExitPaths, AFullOutputIsAnError) {
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  const auto r = RunWithOutput(PLASMA_FIXED_BIN, full, {"--display=none", "--frames", "1"});
  close(full);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "plasma-fixed: cannot write to standard output: No space left on device\n");
}

TEST(ExitPaths, StandardInputIsNeverRead) {
  // At end of file, or not a terminal, makes no difference headless.
  for (const Program& p : kQueuePrograms) {
    const auto r = testing_support::Run(p.path, {"--display=none", "--frames", "2"});
    EXPECT_EQ(r.exit_code, 0) << p.path;
    EXPECT_EQ(Lines(r.out).size(), p.intro_lines + 4) << p.path;
  }
}

}  // namespace

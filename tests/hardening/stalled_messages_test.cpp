// A standard error nobody reads: the run goes on, and a signal still ends it.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "outside_world.h"
#include "tests/support/programs.h"
#include "tests/support/run_program.h"
#include "tests/support/spawn.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::ExitCode;
using testing_support::Launch;
using testing_support::PlasmaFixed;
using testing_support::ReadFile;
using namespace outside_world;

TEST(StalledMessages, AFullStandardErrorNeitherStopsTheRunNorASignal) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  // Full before the program starts: its first message would wait forever.
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  const std::string fill(4096, 'x');
  while (write(fds[1], fill.data(), fill.size()) > 0) {
  }
  fcntl(fds[1], F_SETFL, 0);
  Folder dir;
  Launch launch;
  // Paced and without --frames, so that it says where it records and runs
  // until stopped.
  launch.argv = {PlasmaFixed().binary, "--display=none", "--fps", "70", "--record", "run.gif"};
  launch.dir = dir.path;
  launch.out_path = dir / "out.txt";
  launch.err_fd = fds[1];
  const pid_t pid = testing_support::Spawn(launch);
  close(fds[1]);
  // The frames go on: the recording grows beside its name.
  const auto grown = [&dir] {
    std::uintmax_t size = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir.path, ec)) {
      if (e.path().filename() != "out.txt") size += e.file_size(ec);
    }
    return size >= 4000;
  };
  for (const auto limit = std::chrono::steady_clock::now() + 20s;
       !grown() && std::chrono::steady_clock::now() < limit;) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(grown()) << "no frame was drawn";
  kill(pid, SIGTERM);
  const Ended e = WaitFor(pid, 5s);
  close(fds[0]);
  ASSERT_FALSE(e.timed_out) << "SIGTERM did not end the run";
  EXPECT_TRUE(WIFEXITED(e.status)) << "ended by the signal itself";
  EXPECT_EQ(ExitCode(e.status), 143);
  EXPECT_EQ(WhyNotValid("run.gif", ReadFile(dir / "run.gif")), "");
}

}  // namespace

// Closed standard streams at the start of a run: a recording stays a whole
// file of its format.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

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

TEST(ClosedStreams, ARecordingStaysAFileOfItsFormat) {
  const std::string program = PlasmaFixed().binary;
  struct Case {
    int closed;       // the descriptor the program starts without
    int exit_code;    // as a failing standard output, or a run that goes on
    bool new_file;    // the recording was made afresh (else the old one stays)
    std::string err;  // what standard error says, when it is open
  };
  const Case cases[] = {
      {1, 1, false,
       "plasma-fixed: cannot write to standard output: Bad file descriptor\n"
       "plasma-fixed: no frame was recorded: 'good.EXT' not written\n"},
      {2, 0, true, ""},
      {0, 0, true, ""},
  };
  for (const char* ext : {".gif", ".webp", ".mp4"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(ext) + " with descriptor " + std::to_string(c.closed) + " closed");
      Folder dir;
      const std::string name = std::string("good") + ext;
      // A valid file there before, from a run with every stream open.
      auto before = testing_support::Run(program, {"--display=none", "--frames", "2", "--record", dir / name});
      ASSERT_EQ(before.exit_code, 0) << before.err;
      const std::string old = ReadFile(dir / name);
      ASSERT_EQ(WhyNotValid(name, old), "");

      Launch launch;
      launch.argv = {program, "--display=none", "--frames", "3", "--record", name};
      launch.dir = dir.path;
      if (c.closed != 2) launch.err_path = dir / "err.txt";
      if (c.closed != 1) launch.out_path = dir / "out.txt";
      launch.close_fds = {c.closed};
      const Ended e = WaitFor(testing_support::Spawn(launch));
      ASSERT_FALSE(e.timed_out);
      EXPECT_EQ(ExitCode(e.status), c.exit_code);
      const std::string now = ReadFile(dir / name);
      EXPECT_EQ(WhyNotValid(name, now), "");
      if (c.new_file) {
        EXPECT_NE(now, old) << "three frames, not two";
      } else {
        EXPECT_EQ(now, old);
      }
      if (c.closed != 2) {
        std::string err = c.err;
        if (const auto at = err.find(".EXT"); at != std::string::npos) err.replace(at, 4, ext);
        EXPECT_EQ(ReadFile(dir / "err.txt"), err);
      }
      // Nothing but the recording and what the streams were sent to.
      std::vector<std::string> names;
      for (const auto& f : fs::directory_iterator(dir.path)) names.push_back(f.path().filename().string());
      std::sort(names.begin(), names.end());
      std::vector<std::string> expected = {name};
      if (c.closed != 2) expected.push_back("err.txt");
      if (c.closed != 1) expected.push_back("out.txt");
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(names, expected);
    }
  }
}

}  // namespace

#include "tests/support/program_checks.h"

#include <gtest/gtest.h>

namespace testing_support {

void ExpectRun(const HeadlessShot& shot, const std::vector<std::string>& text, const std::vector<std::uint8_t>& pixels,
               const std::string& what) {
  const RunResult& r = shot.run;
  ASSERT_FALSE(r.timed_out) << what;
  EXPECT_EQ(r.exit_code, 0) << what << ": " << r.err;
  EXPECT_EQ(Lines(r.out), text) << what;
  EXPECT_EQ(r.err, "") << what;
  EXPECT_EQ(shot.pixels(), pixels) << what;
}

void ExpectFramesUntilTheStopKey(const ProgramEntry& program, const std::vector<int>& frame_counts) {
  for (int frames : frame_counts) {
    ExpectRun(RunHeadless(program.binary, {"--frames", std::to_string(frames)}), program.Text(),
              ScreenAfter(program, frames), program.name + " --frames " + std::to_string(frames));
  }
}

void ExpectOptionHandling(const ProgramEntry& program) {
  const std::string& name = program.name;
  const auto bad = Run(program.binary, {"--frames", "x"});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, name + ": invalid value 'x' for --frames (expected a whole number of frames) (try --help)\n");
  const auto stray = Run(program.binary, {"extra"});
  EXPECT_EQ(stray.exit_code, 2);
  EXPECT_EQ(stray.out, "");
  EXPECT_EQ(stray.err, name + ": unexpected argument 'extra': the program takes none (try --help)\n");
  const auto help = Run(program.binary, {"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out.rfind("Usage: " + name, 0), 0u);
  EXPECT_EQ(help.err, "");
  const auto shot = Run(program.binary, {"--display=none", "--frames=1", "--screenshot=/nonexistent/x.png"});
  EXPECT_EQ(shot.exit_code, 0);
  EXPECT_NE(shot.err.find("/nonexistent/x.png"), std::string::npos) << shot.err;
}

}  // namespace testing_support

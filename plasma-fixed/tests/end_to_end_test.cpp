// The built program, run as a user would, headless.
#include <gtest/gtest.h>

#include "contact_address.h"
#include "plasma-fixed/plasma_fixed.h"
#include "tests/support/headless_run.h"
#include "tests/support/run_program.h"
#include "video/video.h"

namespace plasma_fixed {
namespace {

using testing_support::Lines;


std::vector<std::string> ExpectedText() {
  std::vector<std::string> lines(kIntroLines.begin(), kIntroLines.end());
  lines.insert(lines.end(), kClosingLines.begin(), kClosingLines.end());
  lines.push_back("comments " + std::string(ContactAddress) + " is the place to write.");
  return lines;
}

TEST(EndToEnd, DrawsFramesUntilTheStopKeyAndWritesItsLines) {
  InitVideo();
  const SineTableType table = BuildSineTable();
  for (int frames : {1, 3}) {
    const auto shot = testing_support::RunHeadless(PLASMA_FIXED_BIN, {"--frames", std::to_string(frames)});
    const auto& r = shot.run;
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(Lines(r.out), ExpectedText());
    EXPECT_EQ(r.err, "");

    pc::Surface expected{};
    DrawFrame(table, static_cast<std::int16_t>(frames), expected);
    EXPECT_EQ(shot.pixels(), std::vector<std::uint8_t>(expected.begin(), expected.end())) << frames;
  }
}

TEST(EndToEnd, AKeyWaitingAtTheFirstTestMeansNoFrame) {
  // An extended key holds back its scan code; two keys leave the second;
  // --frames 0 types the stop key before the first frame.
  for (const char* keys : {"F1", "Up", "a,b", "Enter"}) {
    const std::string frames = std::string(keys) == "Enter" ? "0" : "5";
    const auto shot = testing_support::RunHeadless(PLASMA_FIXED_BIN, {"--keys", keys, "--frames", frames});
    const auto& r = shot.run;
    EXPECT_EQ(r.exit_code, 0) << keys << r.err;
    EXPECT_EQ(Lines(r.out), ExpectedText()) << keys;
    EXPECT_EQ(shot.pixels(), std::vector<std::uint8_t>(64000, 0)) << keys;
  }
}

TEST(EndToEnd, BadOptionsAndHelp) {
  auto bad = testing_support::Run(PLASMA_FIXED_BIN, {"--frames", "x"});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err,
            "plasma-fixed: invalid value 'x' for --frames (expected a whole number of frames) (try --help)\n");
  auto help = testing_support::Run(PLASMA_FIXED_BIN, {"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out.rfind("Usage: plasma-fixed", 0), 0u);
  auto shot = testing_support::Run(PLASMA_FIXED_BIN, {"--display=none", "--frames=1", "--screenshot=/nonexistent/x.png"});
  EXPECT_EQ(shot.exit_code, 0);
  EXPECT_NE(shot.err.find("/nonexistent/x.png"), std::string::npos) << shot.err;
}

}  // namespace
}  // namespace plasma_fixed

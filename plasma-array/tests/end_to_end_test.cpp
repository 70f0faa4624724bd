// The built program, run as a user would, headless.
#include <gtest/gtest.h>

#include "contact_address.h"
#include "plasma-array/plasma_array.h"
#include "tests/support/headless_run.h"
#include "tests/support/run_program.h"
#include "video/video.h"

namespace plasma_array {
namespace {

using testing_support::Lines;

std::vector<std::string> ExpectedText() {
  return {
      "This program will only do one thing :(.",
      "It will our plasma in realtime uintil you press a key.",
      "Change the numbers have a play thats what its here for.",
      "This program will be faster though because it uses arrays",
      "I'm gonna say this again because it's evident in this program a lot",
      "This code is sloooow do not write to me saying that, I know.",
      "Write to me if you code any plasma's though and I'll send you some",
      "comments " + std::string(ContactAddress) + " is the place to write.",
  };
}

TEST(PlasmaArrayEndToEnd, DrawsFramesUntilTheStopKeyAndWritesItsLines) {
  InitVideo();
  const SineTableType table = BuildSineTable();
  for (int frames : {1, 15}) {
    const auto shot = testing_support::RunHeadless(PLASMA_ARRAY_BIN, {"--frames", std::to_string(frames)});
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

TEST(PlasmaArrayEndToEnd, AKeyWaitingAtTheFirstTestMeansNoFrame) {
  // An extended key holds back its scan code; two keys leave the second.
  for (const char* keys : {"F1", "Up", "a,b"}) {
    const auto shot = testing_support::RunHeadless(PLASMA_ARRAY_BIN, {"--keys", keys, "--frames", "5"});
    const auto& r = shot.run;
    EXPECT_EQ(r.exit_code, 0) << keys << r.err;
    EXPECT_EQ(Lines(r.out), ExpectedText()) << keys;
    EXPECT_EQ(shot.pixels(), std::vector<std::uint8_t>(64000, 0)) << keys;
  }
}

TEST(PlasmaArrayEndToEnd, BadOptionsAndHelp) {
  auto bad = testing_support::Run(PLASMA_ARRAY_BIN, {"--frames", "x"});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err,
            "plasma-array: invalid value 'x' for --frames (expected a whole number of frames) (try --help)\n");
  auto help = testing_support::Run(PLASMA_ARRAY_BIN, {"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out.rfind("Usage: plasma-array", 0), 0u);
  auto shot = testing_support::Run(PLASMA_ARRAY_BIN, {"--display=none", "--frames=1", "--screenshot=/nonexistent/x.png"});
  EXPECT_EQ(shot.exit_code, 0);
  EXPECT_NE(shot.err.find("/nonexistent/x.png"), std::string::npos) << shot.err;
}

}  // namespace
}  // namespace plasma_array

// The built program, run as a user would, headless.
#include <gtest/gtest.h>

#include "contact_address.h"
#include "plasma-tricks/plasma_tricks.h"
#include "tests/support/headless_run.h"
#include "tests/support/run_program.h"

namespace plasma_tricks {
namespace {

using testing_support::Lines;

std::vector<std::string> ExpectedText() {
  std::vector<std::string> lines(kIntroLines.begin(), kIntroLines.end());
  lines.insert(lines.end(), kClosingLines.begin(), kClosingLines.end());
  lines.push_back("comments " + std::string(ContactAddress) + " is the place to write.");
  return lines;
}

TEST(EndToEnd, DrawsFramesUntilTheStopKeyAndWritesItsLines) {
  const SineTableType table = BuildSineTable();
  for (int frames : {1, 3}) {
    const auto shot = testing_support::RunHeadless(PLASMA_TRICKS_BIN, {"--frames", std::to_string(frames)});
    const auto& r = shot.run;
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(Lines(r.out), ExpectedText());
    EXPECT_EQ(r.err, "");

    pc::Surface expected{};
    DrawFrame(table, static_cast<std::uint16_t>(frames), expected);
    EXPECT_EQ(shot.pixels(), std::vector<std::uint8_t>(expected.begin(), expected.end())) << frames;
  }
}

TEST(EndToEnd, AKeyWaitingAtTheFirstTestMeansNoFrame) {
  // Two keys leave the second waiting; an extended key holds back its scan code.
  for (const char* keys : {"a,b", "F1"}) {
    const auto shot = testing_support::RunHeadless(PLASMA_TRICKS_BIN, {"--keys", keys, "--frames", "5"});
    const auto& r = shot.run;
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << keys << r.err;
    EXPECT_EQ(Lines(r.out), ExpectedText()) << keys;
    EXPECT_EQ(r.err, "") << keys;
    EXPECT_EQ(shot.pixels(), std::vector<std::uint8_t>(64000, 0)) << keys;
  }
}

}  // namespace
}  // namespace plasma_tricks

// The built program, run as a user would, headless.
#include <gtest/gtest.h>

#include "contact_address.h"
#include "plasma-fixed/plasma_fixed.h"
#include "tests/support/program_checks.h"
#include "tests/support/run_program.h"
#include "video/video.h"

namespace plasma_fixed {
namespace {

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
    pc::Surface expected{};
    DrawFrame(table, static_cast<std::int16_t>(frames), expected);
    testing_support::ExpectRun(testing_support::RunHeadless(PLASMA_FIXED_BIN, {"--frames", std::to_string(frames)}),
                               ExpectedText(), {expected.begin(), expected.end()}, "--frames " + std::to_string(frames));
  }
}

TEST(EndToEnd, AKeyWaitingAtTheFirstTestMeansNoFrame) {
  // An extended key holds back its scan code; two keys leave the second;
  // --frames 0 types the stop key before the first frame.
  for (const char* keys : {"F1", "Up", "a,b", "Enter"}) {
    const std::string frames = std::string(keys) == "Enter" ? "0" : "5";
    testing_support::ExpectNoFrame(testing_support::RunHeadless(PLASMA_FIXED_BIN, {"--keys", keys, "--frames", frames}),
                                   ExpectedText(), "plasma-fixed", keys);
  }
}

TEST(EndToEnd, BadOptionsAndHelp) { testing_support::ExpectOptionHandling(PLASMA_FIXED_BIN, "plasma-fixed"); }

}  // namespace
}  // namespace plasma_fixed

// The built program, run as a user would, headless.
#include <gtest/gtest.h>

#include "contact_address.h"
#include "plasma-tricks/plasma_tricks.h"
#include "tests/support/program_checks.h"
#include "tests/support/run_program.h"

namespace plasma_tricks {
namespace {

std::vector<std::string> ExpectedText() {
  std::vector<std::string> lines(kIntroLines.begin(), kIntroLines.end());
  lines.insert(lines.end(), kClosingLines.begin(), kClosingLines.end());
  lines.push_back("comments " + std::string(ContactAddress) + " is the place to write.");
  return lines;
}

TEST(EndToEnd, DrawsFramesUntilTheStopKeyAndWritesItsLines) {
  const SineTableType table = BuildSineTable();
  for (int frames : {1, 3}) {
    pc::Surface expected{};
    DrawFrame(table, static_cast<std::uint16_t>(frames), expected);
    testing_support::ExpectRun(testing_support::RunHeadless(PLASMA_TRICKS_BIN, {"--frames", std::to_string(frames)}),
                               ExpectedText(), {expected.begin(), expected.end()}, "--frames " + std::to_string(frames));
  }
}

TEST(EndToEnd, AKeyWaitingAtTheFirstTestMeansNoFrame) {
  // Two keys leave the second waiting; an extended key holds back its scan code.
  for (const char* keys : {"a,b", "F1"}) {
    testing_support::ExpectNoFrame(testing_support::RunHeadless(PLASMA_TRICKS_BIN, {"--keys", keys, "--frames", "5"}),
                                   ExpectedText(), "plasma-tricks", keys);
  }
}

TEST(EndToEnd, BadOptionsAndHelp) { testing_support::ExpectOptionHandling(PLASMA_TRICKS_BIN, "plasma-tricks"); }

}  // namespace
}  // namespace plasma_tricks

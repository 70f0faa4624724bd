// The built program, run as a user would, headless.
#include <gtest/gtest.h>

#include "contact_address.h"
#include "plasma-array/plasma_array.h"
#include "tests/support/program_checks.h"
#include "tests/support/run_program.h"
#include "video/video.h"

namespace plasma_array {
namespace {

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
    pc::Surface expected{};
    DrawFrame(table, static_cast<std::int16_t>(frames), expected);
    testing_support::ExpectRun(testing_support::RunHeadless(PLASMA_ARRAY_BIN, {"--frames", std::to_string(frames)}),
                               ExpectedText(), {expected.begin(), expected.end()}, "--frames " + std::to_string(frames));
  }
}

TEST(PlasmaArrayEndToEnd, AKeyWaitingAtTheFirstTestMeansNoFrame) {
  // An extended key holds back its scan code; two keys leave the second.
  for (const char* keys : {"F1", "Up", "a,b"}) {
    testing_support::ExpectNoFrame(testing_support::RunHeadless(PLASMA_ARRAY_BIN, {"--keys", keys, "--frames", "5"}),
                                   ExpectedText(), "plasma-array", keys);
  }
}

TEST(PlasmaArrayEndToEnd, BadOptionsAndHelp) { testing_support::ExpectOptionHandling(PLASMA_ARRAY_BIN, "plasma-array"); }

}  // namespace
}  // namespace plasma_array

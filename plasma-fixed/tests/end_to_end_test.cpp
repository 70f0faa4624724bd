// The built program, run as a user would, headless.
#include <gtest/gtest.h>

#include "tests/support/program_checks.h"

namespace {

using testing_support::PlasmaFixed;

TEST(EndToEnd, DrawsFramesUntilTheStopKeyAndWritesItsLines) {
  testing_support::ExpectFramesUntilTheStopKey(PlasmaFixed(), {1, 3});
}

TEST(EndToEnd, AKeyWaitingAtTheFirstTestMeansNoFrame) {
  // An extended key holds back its scan code; two keys leave the second;
  // --frames 0 types the stop key before the first frame.
  struct Case {
    const char* keys;
    const char* frames;
  };
  for (const Case& c : {Case{"F1", "5"}, Case{"Up", "5"}, Case{"a,b", "5"}, Case{"Enter", "0"}}) {
    testing_support::ExpectNoFrame(
        testing_support::RunHeadless(PlasmaFixed().binary, {"--keys", c.keys, "--frames", c.frames}),
        PlasmaFixed().Text(), PlasmaFixed().name, c.keys);
  }
}

TEST(EndToEnd, BadOptionsAndHelp) { testing_support::ExpectOptionHandling(PlasmaFixed()); }

}  // namespace

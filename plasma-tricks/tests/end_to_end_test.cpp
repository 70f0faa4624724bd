// The built program, run as a user would, headless.
#include <gtest/gtest.h>

#include "tests/support/program_checks.h"

namespace {

using testing_support::PlasmaTricks;

TEST(EndToEnd, DrawsFramesUntilTheStopKeyAndWritesItsLines) {
  testing_support::ExpectFramesUntilTheStopKey(PlasmaTricks(), {1, 3});
}

TEST(EndToEnd, AKeyWaitingAtTheFirstTestMeansNoFrame) {
  // Two keys leave the second waiting; an extended key holds back its scan code.
  for (const char* keys : {"a,b", "F1"}) {
    testing_support::ExpectNoFrame(testing_support::RunHeadless(PlasmaTricks().binary, {"--keys", keys, "--frames", "5"}),
                                   PlasmaTricks().Text(), PlasmaTricks().name, keys);
  }
}

TEST(EndToEnd, BadOptionsAndHelp) { testing_support::ExpectOptionHandling(PlasmaTricks()); }

}  // namespace

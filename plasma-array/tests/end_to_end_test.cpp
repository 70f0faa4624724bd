// The built program, run as a user would, headless.
#include <gtest/gtest.h>

#include "tests/support/program_checks.h"

namespace {

using testing_support::PlasmaArray;

TEST(EndToEnd, DrawsFramesUntilTheStopKeyAndWritesItsLines) {
  testing_support::ExpectFramesUntilTheStopKey(PlasmaArray(), {1, 15});
}

TEST(EndToEnd, AKeyWaitingAtTheFirstTestMeansNoFrame) {
  // An extended key holds back its scan code; two keys leave the second.
  for (const char* keys : {"F1", "Up", "a,b"}) {
    testing_support::ExpectNoFrame(testing_support::RunHeadless(PlasmaArray().binary, {"--keys", keys, "--frames", "5"}),
                                   PlasmaArray().Text(), PlasmaArray().name, keys);
  }
}

TEST(EndToEnd, BadOptionsAndHelp) { testing_support::ExpectOptionHandling(PlasmaArray()); }

}  // namespace

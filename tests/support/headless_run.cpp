/*
 * Puts the headless and screenshot options around the caller's arguments, runs the program, and
 * returns its result with the picture read back.
 */
#include "tests/support/headless_run.h"

namespace testing_support {

HeadlessShot RunHeadless(const std::string& program, std::vector<std::string> args, std::chrono::milliseconds timeout) {
  const std::string path = TempDir() + "/last.png";
  args.insert(args.begin(), "--display=none");
  args.push_back("--screenshot");
  args.push_back(path);
  HeadlessShot shot;
  shot.run = Run(program, args, timeout);
  shot.png = ReadIndexedPng(path);
  return shot;
}

}  // namespace testing_support

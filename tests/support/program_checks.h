// Checks that every program's end-to-end tests share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/headless_run.h"
#include "tests/support/programs.h"

namespace testing_support {

// A headless run that ended on its own: exit code 0, exactly `text` on
// standard output, nothing on standard error, and `pixels` on the screen.
void ExpectRun(const HeadlessShot& shot, const std::vector<std::string>& text, const std::vector<std::uint8_t>& pixels,
               const std::string& what);

// Headless runs stopped by --frames N for each N: the program's whole text
// and the picture of frame N.
void ExpectFramesUntilTheStopKey(const ProgramEntry& program, const std::vector<int>& frame_counts);

// A headless run that ended on its own before its first frame: exit code 0,
// exactly `text` on standard output, no screenshot, and one line that says so.
void ExpectNoFrame(const HeadlessShot& shot, const std::vector<std::string>& text, const std::string& name,
                   const std::string& what);

// A bad option gets one line and exit code 2, --help the usage, and a
// screenshot that cannot be written one line and exit code 2 before the
// program starts.
void ExpectOptionHandling(const ProgramEntry& program);

}  // namespace testing_support

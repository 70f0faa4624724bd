// Console lines on standard output, for every backend.
#pragma once

#include <string_view>

namespace pc {

// Exit code of a program whose standard output is a pipe that was closed, as
// if the SIGPIPE it ignores had ended it.
inline constexpr int kClosedOutputExitCode = 128 + 13;

// Writes the text and a line end at once. A closed pipe ends the program
// quietly with kClosedOutputExitCode; any other failure ends it with one line
// on standard error and exit code 1, rather than run on with its output lost.
void WriteConsoleLine(std::string_view text);

}  // namespace pc

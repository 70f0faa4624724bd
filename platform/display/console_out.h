// Console lines on standard output, for every backend.
#pragma once

#include <string_view>

namespace pc {

// What became of a console line.
struct ConsoleStatus {
  int error = 0;  // the errno of a write that failed; 0 once written
  bool written() const { return error == 0; }
};

// Writes the text and a line end at once. The host ends the run on a
// failure: quietly for a closed pipe, with one line on standard error
// otherwise, rather than run on with the output lost.
ConsoleStatus WriteConsoleLine(std::string_view text);

}  // namespace pc

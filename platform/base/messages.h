// Lines on standard error about the run itself, as "<program>: <message>",
// so that the user can tell them from the program's own console output.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string_view>

namespace pc {

// Writes "<program>: " and the parts of the message, a line end, and
// flushes. Allocates nothing, so it serves on the ways out as well.
void ReportLine(std::string_view program, std::initializer_list<std::string_view> message,
                std::FILE* to = stderr) noexcept;

inline void ReportLine(std::string_view program, std::string_view message, std::FILE* to = stderr) noexcept {
  ReportLine(program, {message}, to);
}

// The end of a line on `to`: a carriage return too on a terminal, whose
// output processing the terminal display turns off, so that the next line
// starts at the left edge either way.
const char* LineEnd(std::FILE* to) noexcept;

}  // namespace pc

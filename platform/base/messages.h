// Lines on standard error about the run itself, as "<program>: <message>",
// so that the user can tell them from the program's own console output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string_view>

namespace pc {

// Writes "<program>: " and the parts of the message and a line end, as one
// write that never waits: a line that a full pipe or a stopped terminal
// cannot take at once is dropped and counted, and the next line that gets
// through says how many were lost. Allocates nothing, so it serves on the
// ways out as well.
void ReportLine(std::string_view program, std::initializer_list<std::string_view> message,
                std::FILE* to = stderr) noexcept;

inline void ReportLine(std::string_view program, std::string_view message, std::FILE* to = stderr) noexcept {
  ReportLine(program, {message}, to);
}

// While a display shows a picture on the terminal that `fd` writes to, the
// lines for that terminal (standard error on it) wait in a fixed buffer
// rather than land across the picture; a line the buffer cannot take is
// dropped and counted.
void HoldTerminalLines(int fd) noexcept;
// Stops holding and writes what was held, on the terminal's text screen now;
// safe in a signal handler.
void ReleaseTerminalLines() noexcept;

// Lines dropped so far because their stream could not take them.
std::uint64_t DroppedReportLines() noexcept;

// The end of a line on `to`: a carriage return too on a terminal, whose
// output processing the terminal display turns off, so that the next line
// starts at the left edge either way.
const char* LineEnd(std::FILE* to) noexcept;

// Run before anything else is opened: descriptors 0, 1 and 2 that are closed
// get /dev/null, so that no file opened later takes their place; standard
// error, when it is a pipe or a device, gets a description of its own that
// never blocks, shared with no other process. Repeated calls change nothing.
void SecureStandardStreams() noexcept;

// Whether descriptor 1 was closed when the process started: the console
// lines then count as failing writes.
bool StandardOutputWasClosed() noexcept;

}  // namespace pc

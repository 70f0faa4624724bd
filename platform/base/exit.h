// How a run ends before the program's own end: the exception that carries an
// exit code from the program's code back to the host, and the codes the host
// gives for what it meets.
#pragma once

#include <csignal>
#include <cstdint>

namespace pc {

// Thrown by Terminate, and by the host on a way out, through the program's
// code back to the host's run.
struct ProgramExit {
  std::uint8_t code;
};

// Standard output failed otherwise than by a closed pipe (a full disk).
inline constexpr std::uint8_t kOutputFailedExitCode = 1;
// A bad option, or a display that is not there.
inline constexpr std::uint8_t kUsageExitCode = 2;
// A stop signal: 128 + its number, as if it had ended the program.
constexpr std::uint8_t SignalExitCode(int signal) { return static_cast<std::uint8_t>(128 + signal); }
// Standard output is a pipe that was closed: as if the SIGPIPE the host
// ignores had ended the program.
inline constexpr std::uint8_t kClosedOutputExitCode = SignalExitCode(SIGPIPE);

}  // namespace pc

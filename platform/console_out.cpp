/*
 * Puts out one console line and flushes it, so that a failed write shows at once and ends the
 * program.
 */
#include "platform/console_out.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host.h"
#include "platform/services.h"

namespace pc {

void WriteConsoleLine(std::string_view text) {
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
                       std::fputc('\n', stdout) != EOF && std::fflush(stdout) == 0;
  if (written) return;
  // Taken before a later call can change errno; a failure that left it 0 is reported as EIO.
  const int error = errno;
  std::clearerr(stdout);
  if (error == EPIPE) throw ProgramExit{static_cast<std::uint8_t>(kClosedOutputExitCode)};
  FatalError(1, "cannot write to standard output: " + std::string(std::strerror(error ? error : EIO)));
}

}  // namespace pc

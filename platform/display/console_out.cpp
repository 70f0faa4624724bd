#include "platform/display/console_out.h"

#include <cerrno>
#include <cstdio>

#include "platform/base/messages.h"

namespace pc {

ConsoleStatus WriteConsoleLine(std::string_view text) {
  // Closed at the start, it holds /dev/null: the lines would be lost.
  if (StandardOutputWasClosed()) return {EBADF};
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
                       std::fputc('\n', stdout) != EOF && std::fflush(stdout) == 0;
  if (written) return {};
  const int error = errno;
  std::clearerr(stdout);
  return {error ? error : EIO};
}

}  // namespace pc

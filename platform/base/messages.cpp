#include "platform/base/messages.h"

#include <unistd.h>

namespace pc {

void ReportLine(std::string_view program, std::initializer_list<std::string_view> message, std::FILE* to) noexcept {
  std::fprintf(to, "%.*s: ", static_cast<int>(program.size()), program.data());
  for (const std::string_view part : message) std::fwrite(part.data(), 1, part.size(), to);
  std::fputs(LineEnd(to), to);
  std::fflush(to);
}

const char* LineEnd(std::FILE* to) noexcept { return isatty(fileno(to)) ? "\r\n" : "\n"; }

}  // namespace pc

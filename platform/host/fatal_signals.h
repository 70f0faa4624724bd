// The one handler of the signals of a crash (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT and the like), for every display: it gives the display back (the
// terminal as it was found), removes the files still being written, says in
// one line for each that it was lost, and lets the signal take its own effect.
#pragma once

#include <string_view>

namespace pc {

// Installs the handler; `program` names the lines it writes.
void InstallFatalSignalHandler(std::string_view program);

}  // namespace pc

#include "platform/host/fatal_signals.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/base/crash_restore.h"
#include "platform/capture/output_file.h"

namespace pc {
namespace {

// Set before the handler is installed, read only by it.
char g_program[64] = "";
volatile std::sig_atomic_t g_signal = 0;

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    case SIGSYS: return "SIGSYS";
    default: return "a fatal signal";
  }
}

// Appends `s` to the line, cut at its end; async-signal-safe.
void Append(char* line, std::size_t* used, std::size_t capacity, const char* s) {
  const std::size_t n = std::min(std::strlen(s), capacity - *used);
  std::copy(s, s + n, line + *used);
  *used += n;
}

void SayLost(const char* target) {
  char line[4096 + 160];
  std::size_t used = 0;
  Append(line, &used, sizeof line - 1, g_program);
  Append(line, &used, sizeof line - 1, ": the program crashed (");
  Append(line, &used, sizeof line - 1, SignalName(g_signal));
  Append(line, &used, sizeof line - 1, "): '");
  Append(line, &used, sizeof line - 1, target);
  Append(line, &used, sizeof line - 1, "' was not completed and is lost");
  line[used++] = '\n';
  for (std::size_t done = 0; done < used;) {
    const ssize_t w = write(STDERR_FILENO, line + done, used - done);
    if (w <= 0) return;
    done += static_cast<std::size_t>(w);
  }
}

extern "C" void OnCrash(int sig) {
  const int saved_errno = errno;
  g_signal = sig;
  if (const CrashRestore restore = GetCrashRestore()) restore();
  RemoveUnfinishedFiles(SayLost);
  errno = saved_errno;
  // The handler was reset to the default on entry: this ends the program
  // with the signal's own effect (and core dump).
  raise(sig);
}

}  // namespace

void InstallFatalSignalHandler(std::string_view program) {
  const std::size_t n = std::min(program.size(), sizeof g_program - 1);
  std::memcpy(g_program, program.data(), n);
  g_program[n] = '\0';
  struct sigaction fatal {};
  fatal.sa_handler = OnCrash;
  sigemptyset(&fatal.sa_mask);
  fatal.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) sigaction(sig, &fatal, nullptr);
}

}  // namespace pc

// The terminal backend itself, in a process of its own, on a pseudo-terminal
// as its standard input and output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/display/backend_factories.h"
#include "platform/pc/machine.h"
#include "tests/support/pty_program.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::OpenMaster;

// The backend itself, on the slave as its standard input and output, in a
// process of its own.
void WaitsOnlyForNewInput(const std::string& typed) {
  std::string slave;
  const int master = OpenMaster(&slave);
  if (master < 0) std::_Exit(10);
  const int fd = open(slave.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0 || dup2(fd, 0) < 0 || dup2(fd, 1) < 0) std::_Exit(11);
  setenv("TERM", "xterm", 1);
  std::string error;
  auto backend = pc::MakeTerminalBackend(pc::DisplayOptions{}, pc::ProgramInfo{"test", ""},
                                         pc::TerminalDevice{.in = 0, .out = 1}, &error);
  if (!backend) std::_Exit(12);
  pc::Machine machine;
  if (write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) std::_Exit(13);
  // The input wakes the first wait (a lone Esc then the wait for the rest of
  // a sequence); from then on, with nothing new, a wait lasts its time.
  const auto start = Clock::now();
  backend->WaitForInput(machine, 30s);
  if (Clock::now() - start >= 30s) std::_Exit(14);
  if (typed == "\x1b") backend->WaitForInput(machine, 30s);
  for (int i = 0; i < 3; ++i) {
    const auto t = Clock::now();
    backend->WaitForInput(machine, 100ms);
    if (Clock::now() - t < 100ms) std::_Exit(20 + i);
  }
  if (machine.KeyAvailable()) std::_Exit(15);  // keys come with PumpInput only
  backend->PumpInput(machine);
  if (!machine.KeyAvailable()) std::_Exit(16);
  backend->Restore();
  std::_Exit(0);
}

TEST(PtyBackend, AKeyNotYetPumpedDoesNotCutWaitsShort) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const char* typed : {"a", "\x1b"}) {
    SCOPED_TRACE(typed[0] == 'a' ? "a" : "Esc");
    EXPECT_EXIT(WaitsOnlyForNewInput(typed), testing::ExitedWithCode(0), "");
  }
}

}  // namespace

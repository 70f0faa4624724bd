// The services, over the one machine of the process and the host of the run.
#include "platform/host/services.h"

#include <cstdio>
#include <cstdlib>

#include "platform/base/exit.h"
#include "platform/base/messages.h"
#include "platform/pc/machine.h"

namespace {

pc::Machine machine;

pc::Host& CurrentHost() {
  pc::Host* host = pc::RunningHost();
  if (!host) {
    std::fputs("PC services called outside a program run\n", stderr);
    std::abort();
  }
  return *host;
}

pc::Host* g_running = nullptr;

}  // namespace

pc::Host* pc::RunningHost() { return g_running; }
void pc::SetRunningHost(Host* host) { g_running = host; }
pc::Machine& pc::ServicesMachine() { return machine; }

pc::Surface& FrameBuffer = machine.frame_buffer;

void BiosSetMode(std::uint8_t mode) { CurrentHost().SetMode(mode); }

void PortOut(std::uint16_t port, std::uint8_t value) { machine.PortOut(port, value); }

std::uint8_t PortIn(std::uint16_t port) {
  // Only a read of this port counts as a poll. The poll runs first, so the read sees the port as
  // the poll leaves it.
  if (port == pc::kPortKeyboardData) CurrentHost().FramePoll(pc::PollKind::kPort);
  return machine.PortIn(port);
}

void WriteLine(std::string_view text) { CurrentHost().WriteLine(text); }

bool KeyAvailable() {
  // Polls before testing, so the answer reflects the queue after the poll, not before it.
  CurrentHost().FramePoll(pc::PollKind::kQueue);
  return machine.KeyAvailable();
}

std::uint8_t GetKey() { return CurrentHost().GetKey(); }

void Terminate(std::uint8_t code) {
  std::fflush(stdout);
  // The exit code travels in an exception, so the program's stack unwinds up to the handler that
  // catches it.
  throw pc::ProgramExit{code};
}

void pc::FatalError(std::uint8_t code, std::string_view message) {
  // Asks RunningHost and not CurrentHost, which would abort without a host before the message is
  // reported.
  const pc::Host* host = pc::RunningHost();
  ReportLine(host ? host->program() : std::string_view("error"), message);
  if (!host) std::exit(code);  // outside a program run (a unit test)
  Terminate(code);
}

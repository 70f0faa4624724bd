// The host side of a run: reads the options, sets up the backend around the
// emulated PC, runs the program's start-up steps and main sequence, and
// leaves the host as it found it on every way out.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "platform/base/program_info.h"
#include "platform/pc/machine.h"

namespace pc {

// Start-up steps of the libraries a program links, run before its first step.
using StartupStep = void (*)();
using MainSequence = void (*)();

// How the program looks at the keyboard between frames: the BIOS queue, or
// the controller's data port.
enum class PollKind { kQueue, kPort };

// The host of the running program, as the services see it.
class Host {
 public:
  virtual std::string_view program() const = 0;
  // BIOS video service, set mode.
  virtual void SetMode(std::uint8_t mode) = 0;
  virtual void WriteLine(std::string_view text) = 0;
  // A keyboard poll: in mode 13h, each one after the first completes a frame.
  virtual void FramePoll(PollKind kind) = 0;
  // Waits for a key and returns its character code (0, then the scan code,
  // for a key without one).
  virtual std::uint8_t GetKey() = 0;

 protected:
  ~Host() = default;
};

// The host of the program now running, or null outside a run; the run sets
// it, for the services.
Host* RunningHost();
void SetRunningHost(Host* host);

// The one machine the services act on, which HostMain runs the program on.
Machine& ServicesMachine();

// Installs the handlers of the stop signals and gives descriptors 0, 1 and 2
// that are closed /dev/null (see SecureStandardStreams). The programs run it
// as their first code, before the libraries' own start-up; RunProgram runs it
// again, which changes nothing then.
void EarlyStart() noexcept;

// Runs the program on the machine under the options in argv; returns the
// exit code of the process. With HostMain, the host library's: the services
// and the frame functions over them link without it.
int RunProgram(Machine& machine, int argc, char** argv, const ProgramInfo& info,
               std::initializer_list<StartupStep> startup, MainSequence main_sequence);

}  // namespace pc

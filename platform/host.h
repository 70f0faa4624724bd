// The host side of a run: reads the options, sets up the emulated PC and its
// backend, runs the program's start-up steps and main sequence, and leaves the
// host as it found it on every way out.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/backend.h"
#include "platform/machine.h"
#include "platform/options.h"

namespace pc {

struct ProgramInfo {
  std::string_view name;     // "plasma-fixed"
  std::string_view summary;  // one line for --help
};

// Something that watches the completed frames of mode 13h (a recorder).
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void FrameComplete(const Machine& machine) = 0;
  // The run is over, however it ended: close what was written.
  virtual void Finish() noexcept = 0;
};

// Thrown by Terminate through the program's code back to HostMain.
struct ProgramExit {
  std::uint8_t code;
};

// Start-up steps of the libraries a program links, run before its first step.
using StartupStep = void (*)();
using MainSequence = void (*)();

int HostMain(int argc, char** argv, const ProgramInfo& info, std::initializer_list<StartupStep> startup,
             MainSequence main_sequence);

// The machine that the services act on.
Machine& TheMachine();

}  // namespace pc

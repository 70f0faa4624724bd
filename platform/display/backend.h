// What a host display (headless, terminal, window) provides to the emulated PC.
//
// The machine's state is plain data: a backend reads it to show the screen and
// feeds it key events. Every call comes from the program's one thread.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/program_info.h"
#include "platform/display/console_out.h"
#include "platform/pc/machine.h"

namespace pc {

// Things the user asks of the host itself through hot keys that never reach
// the program.
enum class HostCommand {
  kScreenshot,
  kToggleRecording,
  kTogglePause,
  kStep,  // one frame, while paused
  kSlower,
  kFaster,
  kDefaultSpeed,  // back to the speed the run started at
  kRestart,       // the program from its start, on a fresh machine
  // The display lost the keyboard's focus, or has it again (acted on with
  // --pause-on-focus-loss only).
  kFocusLost,
  kFocusGained,
  // The program's numbers: pick the next one, nudge the picked one.
  kNextNumber,
  kNumberDown,
  kNumberUp,
};

class Backend {
 public:
  virtual ~Backend() = default;

  // The machine has just switched mode (the screen is cleared).
  virtual void ModeSet(const Machine& machine) = 0;
  // A console line has just been written to the text screen; the host acts
  // on a line that standard output could not take.
  virtual ConsoleStatus ConsoleLine(const Machine& machine, std::string_view line) = 0;
  // A frame is complete in mode 13h: show it (or drop it, if the display is
  // still busy with an earlier one; never queue).
  virtual void Present(const Machine& machine) = 0;
  // Hands over the host's pending input as key events, without waiting.
  virtual void PumpInput(Machine& machine) = 0;
  // Waits until input may have arrived or the timeout passed. A signal need
  // not end the wait: the host keeps its timeouts short and looks at its
  // signals between them.
  virtual void WaitForInput(const Machine& machine, std::chrono::milliseconds timeout) = 0;
  // True for a display that keeps the frame rate itself (in Present, at the
  // display's refresh); the host then does no pacing of its own.
  virtual bool PacesFrames() const { return false; }
  // The user asked the host to stop (a closed window): from then on every
  // keyboard poll sees Esc.
  virtual bool CloseRequested() const { return false; }
  // Hot-key requests since the last call, in the order they came.
  virtual std::vector<HostCommand> TakeCommands() { return {}; }
  // A short state of the host to show (a window title), e.g. "recording" or
  // "paused, 35 frames a second"; "" for none. `paused`: the program is held,
  // computing no frames but those stepped through.
  virtual void SetStatus(std::string_view /*text*/, bool /*paused*/) {}
  // Whether the display, once the program has ended by itself, keeps showing
  // the text screen with its closing lines until a key or a close: a window
  // whose standard output shows or keeps them nowhere.
  virtual bool HoldsClosingScreen() const { return false; }
  // What the host just did, to show over the picture for about a second
  // ("paused", "screenshot saved: NAME"); never part of a capture.
  virtual void ShowNotice(std::string_view) {}
  // Leaves the host as it was found. Called once, on every way out.
  virtual void Restore() noexcept = 0;
};

}  // namespace pc

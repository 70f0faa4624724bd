// The host's own controls of a run: pause, one frame at a time, the speed,
// and what a display shows of them. Plain state, with no clock and no
// display: the host asks it at every completed frame whether to hold there.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/display/backend.h"

namespace pc {

// The speeds the host steps through, slowest first, in frames a second;
// 0 (unpaced) is the top rung.
inline constexpr std::array<int, 10> kSpeedLadder{1, 2, 5, 10, 17, 35, 70, 140, 280, 0};

// The next rung up or down from a speed, which need not be on the ladder
// (--fps 50 goes down to 35 and up to 70). Neither end goes further.
int SlowerSpeed(int fps);
int FasterSpeed(int fps);

// "35 frames a second", "1 frame a second", "unpaced".
std::string SpeedText(int fps);

class Controls {
 public:
  // `start_fps` is the speed the run started at, and the one the default
  // key goes back to. `pause_on_focus_loss`: the display losing the focus
  // pauses a running program, and getting it back lets go of that pause
  // (not of one asked for with the keys).
  Controls(int start_fps, bool paused, bool pause_on_focus_loss = false)
      : start_fps_(start_fps), fps_(start_fps), paused_(paused), pause_on_focus_loss_(pause_on_focus_loss) {}

  bool paused() const { return paused_; }
  int fps() const { return fps_; }

  // Pause, step and the speed; any other command changes nothing here.
  // Returns what a display shows for a moment: "paused", "35 frames a
  // second", or nothing for a command that is not a control.
  std::string Apply(HostCommand command);

  // A frame is complete: true while the program is to be held there. A step
  // asked for while paused lets exactly one more frame through.
  bool Hold();

  // The state to show beside the program's name: "paused", and the speed
  // when it is not the starting one ("paused, 35 frames a second", "35 frames
  // a second"), or "" at the starting speed while running.
  std::string Status() const;

 private:
  int start_fps_;
  int fps_;
  bool paused_;
  bool pause_on_focus_loss_;
  bool focus_paused_ = false;  // paused by the focus going, not by a key
  std::uint64_t steps_ = 0;
};

// The count of a recording's frames, for a display to show now and then
// while the recording runs ("recording: 140 frames").
class RecordingCount {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kEvery{1};

  // At a completed frame: `frames`, those of the recording so far, or
  // nothing while none runs. Returns the text once kEvery has passed since
  // the recording began or since the last text, else "".
  std::string Tick(std::optional<std::uint64_t> frames, Clock::time_point now);

 private:
  std::optional<Clock::time_point> last_;
};

}  // namespace pc

/*
 * Holds the pause, step and speed state of a run and words the texts shown for it. Controls::Apply
 * changes that state on a command; Hold reads it at a completed frame and uses up the steps asked
 * for. Speeds are compared by rank, not by number, because 0 means unpaced.
 */
#include "platform/host/controls.h"

#include <limits>

namespace pc {
namespace {

// Unpaced is faster than any pace.
long long Rank(int fps) { return fps == 0 ? std::numeric_limits<long long>::max() : fps; }

}  // namespace

// Keeps the last rung ranked below the speed, which relies on the ladder's ascending order. From 0
// that is 280; from 1 no rung is lower, so the first stays.
int SlowerSpeed(int fps) {
  int slower = kSpeedLadder.front();
  for (const int rung : kSpeedLadder) {
    if (Rank(rung) < Rank(fps)) slower = rung;
  }
  return slower;
}

// Takes the first rung ranked above: 280 gives 0, and 0 stays 0.
int FasterSpeed(int fps) {
  for (const int rung : kSpeedLadder) {
    if (Rank(rung) > Rank(fps)) return rung;
  }
  return kSpeedLadder.back();
}

std::string SpeedText(int fps) {
  if (fps == 0) return "unpaced";
  return std::to_string(fps) + (fps == 1 ? " frame a second" : " frames a second");
}

std::string Controls::Apply(HostCommand command) {
  switch (command) {
    case HostCommand::kTogglePause:
      paused_ = !paused_;
      focus_paused_ = false;
      steps_ = 0;
      return paused_ ? "paused" : "running, " + SpeedText(fps_);
    case HostCommand::kStep:
      // From a running program, a step pauses it at the next frame.
      if (paused_) ++steps_;
      // Set after the test above; otherwise a step from a running program would also let an extra
      // frame through.
      paused_ = true;
      focus_paused_ = false;
      return "paused: one frame";
    case HostCommand::kFocusLost:
      // A pause by key leaves focus_paused_ false, so regaining the focus does not end it.
      if (!pause_on_focus_loss_ || paused_) break;
      paused_ = focus_paused_ = true;
      steps_ = 0;
      return "paused: focus lost";
    case HostCommand::kFocusGained:
      if (!focus_paused_) break;
      paused_ = focus_paused_ = false;
      return "running, " + SpeedText(fps_);
    case HostCommand::kSlower: fps_ = SlowerSpeed(fps_); return SpeedText(fps_);
    case HostCommand::kFaster: fps_ = FasterSpeed(fps_); return SpeedText(fps_);
    case HostCommand::kDefaultSpeed: fps_ = start_fps_; return SpeedText(fps_);
    case HostCommand::kScreenshot:
    case HostCommand::kToggleRecording:
    case HostCommand::kRestart:
    case HostCommand::kNextNumber:
    case HostCommand::kNumberDown:
    case HostCommand::kNumberUp: break;
  }
  return "";
}

// Each false while paused spends a step: after two steps, the calls give false, false, true.
bool Controls::Hold() {
  if (!paused_) return false;
  if (steps_ == 0) return true;
  --steps_;
  return false;
}

std::string RecordingCount::Tick(std::optional<std::uint64_t> frames, Clock::time_point now) {
  if (!frames) {
    last_.reset();
    return "";
  }
  if (!last_) {
    last_ = now;
    return "";
  }
  if (now - *last_ < kEvery) return "";
  // The next second counts from this text: one shown at 1.3 s is followed at 2.3 s or later.
  last_ = now;
  return "recording: " + std::to_string(*frames) + (*frames == 1 ? " frame" : " frames");
}

std::string Controls::Status() const {
  std::string speed = fps_ == start_fps_ ? "" : SpeedText(fps_);
  if (paused_) return speed.empty() ? "paused" : "paused, " + speed;
  return speed;
}

}  // namespace pc

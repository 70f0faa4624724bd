/*
 * Picks a recording's frame rate and turns it into whole-millisecond frame durations.
 */
#include "platform/capture/frame_timing.h"

namespace pc {

FrameRate RecordingRate(int fps) {
  if (fps <= 0 || fps == 70) return kMode13hRate;
  return {static_cast<std::uint64_t>(fps), 1};
}

MillisecondClock::MillisecondClock(FrameRate rate) : rate_(rate) {}

std::uint64_t MillisecondClock::Next() {
  ++frames_;
  // round(1000 * frames * seconds / frames-per-rate), halves up.
  const std::uint64_t end = (2000 * frames_ * rate_.seconds + rate_.frames) / (2 * rate_.frames);
  // Rounding the running end keeps errors from adding up: ends 14, 29, 43 give 14, 15, 14.
  const std::uint64_t duration = end - shown_;
  shown_ = end;
  return duration;
}

}  // namespace pc

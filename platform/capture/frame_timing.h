// How long each recorded frame shows, for the recordings that keep time in
// milliseconds (WebP) or in frames of a fixed rate (MP4).
#pragma once

#include <cstdint>

namespace pc {

// Frames a second as a fraction.
struct FrameRate {
  std::uint64_t frames = 70086;
  std::uint64_t seconds = 1000;
  friend constexpr bool operator==(const FrameRate&, const FrameRate&) = default;
};

// The refresh rate of mode 13h: 70.086 frames a second (a 25.175 MHz dot
// clock, 800 dots a line and 449 lines a frame, to the nearest thousandth).
inline constexpr FrameRate kMode13hRate{70086, 1000};

// The rate a recording keeps for a pacing of `fps` frames a second: the
// default 70 and an unpaced run (0) stand for the screen's true rate.
FrameRate RecordingRate(int fps);

// Display times in milliseconds: frame k ends at k / rate seconds rounded to
// the nearest millisecond, and shows for the difference from the end of the
// frame before. Frame n then starts within half a millisecond of n / rate
// seconds, however long the recording (at 70.086: 14 and 15 ms).
class MillisecondClock {
 public:
  explicit MillisecondClock(FrameRate rate);
  // The duration of the next frame.
  std::uint64_t Next();
  // Milliseconds from the start to the end of the last frame.
  std::uint64_t elapsed() const { return shown_; }

 private:
  FrameRate rate_;
  std::uint64_t frames_ = 0;
  std::uint64_t shown_ = 0;
};

}  // namespace pc

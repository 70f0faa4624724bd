// The frame rate of a run: a completed frame is held back until it is due.
//
// The clock is a parameter, so that pacing can be followed by moving time by
// hand rather than by sleeping.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>

namespace pc {

class Pacer {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  // fps 0 paces nothing: no frame ever waits.
  explicit Pacer(int fps, Now now = Clock::now);

  // Mode 13h has just been set, or the run goes on after a pause: the next
  // frame is due one period from now.
  void Start();

  // A new pace from the next frame on, which is due one period of it from
  // now.
  void SetFps(int fps);
  int fps() const { return fps_; }

  // A frame is complete: waits until it is due, then makes the next one due
  // one period later. A frame that comes late builds up no debt: the frames
  // after it are not hurried to make up for it. `wait(left)` is called while
  // the frame is not yet due, with the time left rounded up to a millisecond;
  // it returns when input may have arrived or the time passed.
  template <typename Wait>
  void AwaitFrame(Wait wait) {
    if (period_ == Clock::duration::zero()) return;
    for (auto now = now_(); now < next_; now = now_()) {
      wait(std::chrono::ceil<std::chrono::milliseconds>(next_ - now));
    }
    next_ = std::max(next_ + period_, now_());
  }

 private:
  int fps_;
  Clock::duration period_;
  Now now_;
  Clock::time_point next_{};
};

}  // namespace pc

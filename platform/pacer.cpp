/*
 * Holds frames to a fixed rate: Start sets the first due time, and AwaitFrame waits for it and
 * then moves it on.
 */
#include "platform/pacer.h"

#include <algorithm>
#include <utility>

namespace pc {

using namespace std::chrono_literals;

Pacer::Pacer(int fps, Now now)
    : period_(fps > 0 ? Clock::duration(1s) / fps : Clock::duration::zero()), now_(std::move(now)) {}

void Pacer::Start() { next_ = now_() + period_; }

void Pacer::AwaitFrame(const Wait& wait) {
  if (period_ == Clock::duration::zero()) return;
  for (auto now = now_(); now < next_; now = now_()) {
    // Rounding up keeps a remainder below 1 ms from becoming a zero wait.
    wait(std::chrono::ceil<std::chrono::milliseconds>(next_ - now));
  }
  next_ = std::max(next_ + period_, now_());
}

}  // namespace pc

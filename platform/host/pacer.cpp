/*
 * Turns a frame rate into the period that Pacer spaces frames by, and sets when the next one is
 * due.
 */
#include "platform/host/pacer.h"

#include <utility>

namespace pc {

using namespace std::chrono_literals;

namespace {

Pacer::Clock::duration Period(int fps) {
  return fps > 0 ? Pacer::Clock::duration(1s) / fps : Pacer::Clock::duration::zero();
}

}  // namespace

Pacer::Pacer(int fps, Now now) : fps_(fps), period_(Period(fps)), now_(std::move(now)) {}

void Pacer::Start() { next_ = now_() + period_; }

void Pacer::SetFps(int fps) {
  fps_ = fps;
  period_ = Period(fps);
  // Comes last, as it adds the new period.
  Start();
}

}  // namespace pc

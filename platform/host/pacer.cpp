#include "platform/host/pacer.h"

#include <utility>

namespace pc {

using namespace std::chrono_literals;

Pacer::Pacer(int fps, Now now)
    : period_(fps > 0 ? Clock::duration(1s) / fps : Clock::duration::zero()), now_(std::move(now)) {}

void Pacer::Start() { next_ = now_() + period_; }

}  // namespace pc

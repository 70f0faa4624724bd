#include "platform/host/pacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace pc {
namespace {

using namespace std::chrono_literals;
using Clock = Pacer::Clock;

// A clock that moves only when a test or a wait moves it.
struct HandClock {
  Clock::time_point now{};
  std::vector<std::chrono::milliseconds> waits;

  Pacer::Now Reader() {
    return [this] { return now; };
  }
  // A wait that lasts exactly as long as asked.
  auto Waiter() {
    return [this](std::chrono::milliseconds left) {
      waits.push_back(left);
      now += left;
    };
  }
};

TEST(Pacer, UnpacedNeverWaits) {
  HandClock clock;
  Pacer pacer(0, clock.Reader());
  pacer.Start();
  for (int frame = 0; frame < 1000; ++frame) pacer.AwaitFrame(clock.Waiter());
  EXPECT_TRUE(clock.waits.empty());
  EXPECT_EQ(clock.now, Clock::time_point{});
}

TEST(Pacer, FramesOnTimeKeepTheRateWithoutDrift) {
  for (int fps : {70, 60, 1, 500}) {
    HandClock clock;
    Pacer pacer(fps, clock.Reader());
    pacer.Start();
    for (int frame = 0; frame < fps; ++frame) {
      pacer.AwaitFrame(clock.Waiter());
      // Never shown before it is due.
      EXPECT_GE(clock.now - Clock::time_point{}, Clock::duration(1s) * (frame + 1) / fps) << fps << " " << frame;
    }
    // A second of frames takes a second: each wait is rounded up to a
    // millisecond, but the next frame is due a period after the last was
    // due, not after it was shown.
    const auto took = clock.now - Clock::time_point{};
    EXPECT_GE(took, 1s) << fps;
    EXPECT_LT(took, 1s + 1ms) << fps;
    for (const auto wait : clock.waits) EXPECT_GT(wait, 0ms) << fps;
  }
}

TEST(Pacer, AFrameStillToComputeShortensTheWait) {
  struct Case {
    Clock::duration drawing;  // how long the frame took to draw
    std::vector<std::chrono::milliseconds> waits;
  };
  const Case cases[] = {
      {15ms, {5ms}},
      {std::chrono::microseconds(19500), {1ms}},  // half a millisecond early is still early
      {std::chrono::nanoseconds(19999999), {1ms}},
      {20ms, {}},  // due: shown at once
      {25ms, {}},
  };
  for (const Case& c : cases) {
    HandClock clock;
    Pacer pacer(50, clock.Reader());  // 20 ms a frame
    pacer.Start();
    clock.now += c.drawing;
    pacer.AwaitFrame(clock.Waiter());
    EXPECT_EQ(clock.waits, c.waits) << std::chrono::duration<double, std::milli>(c.drawing).count() << " ms";
    EXPECT_GE(clock.now - Clock::time_point{}, 20ms);
  }
}

TEST(Pacer, ALateFrameBuildsNoDebt) {
  HandClock clock;
  Pacer pacer(70, clock.Reader());
  pacer.Start();
  pacer.AwaitFrame(clock.Waiter());
  clock.now += 2s;  // a stall of 140 frame periods
  const auto stalled = clock.now;
  pacer.AwaitFrame(clock.Waiter());
  EXPECT_EQ(clock.now, stalled);  // late already: no wait

  // The frames after it come a period apart again, rather than 140 of them
  // at once to catch up; at most the next one follows without a wait.
  clock.waits.clear();
  int unwaited = 0;
  for (int frame = 0; frame < 70; ++frame) {
    const auto before = clock.waits.size();
    pacer.AwaitFrame(clock.Waiter());
    if (clock.waits.size() == before) ++unwaited;
  }
  EXPECT_LE(unwaited, 1);
  EXPECT_GE(clock.now - stalled, Clock::duration(1s) * 69 / 70);
}

TEST(Pacer, StartingGraphicsAgainRestartsTheClock) {
  HandClock clock;
  Pacer pacer(10, clock.Reader());  // 100 ms a frame
  pacer.Start();
  pacer.AwaitFrame(clock.Waiter());
  clock.now += 5s;  // text mode in between
  pacer.Start();
  clock.waits.clear();
  pacer.AwaitFrame(clock.Waiter());
  EXPECT_EQ(clock.waits, std::vector<std::chrono::milliseconds>{100ms});
}

TEST(Pacer, ANewSpeedPacesTheFramesFromTheNextOn) {
  struct Case {
    int from, to;
    std::vector<std::chrono::milliseconds> waits;  // of the three frames after the change
  };
  const Case cases[] = {
      {70, 10, {100ms, 100ms, 100ms}},
      {10, 0, {}},  // unpaced
      {0, 5, {200ms, 200ms, 200ms}},
      {1, 35, {29ms, 29ms, 29ms}},  // 28.57 ms, each rounded up; the due times do not drift
  };
  for (const Case& c : cases) {
    HandClock clock;
    Pacer pacer(c.from, clock.Reader());
    pacer.Start();
    pacer.AwaitFrame(clock.Waiter());
    pacer.SetFps(c.to);
    EXPECT_EQ(pacer.fps(), c.to);
    clock.waits.clear();
    for (int i = 0; i < 3; ++i) pacer.AwaitFrame(clock.Waiter());
    EXPECT_EQ(clock.waits.size(), c.waits.size()) << c.from << " to " << c.to;
    for (std::size_t i = 0; i < std::min(clock.waits.size(), c.waits.size()); ++i) {
      EXPECT_LE(clock.waits[i], c.waits[i]) << c.from << " to " << c.to << " frame " << i;
      EXPECT_GE(clock.waits[i], c.waits[i] - 1ms) << c.from << " to " << c.to << " frame " << i;
    }
  }
}

}  // namespace
}  // namespace pc

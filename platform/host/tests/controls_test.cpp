#include "platform/host/controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pc {
namespace {

TEST(SpeedLadder, StepsUpAndDownFromAnySpeed) {
  struct Case {
    int from, slower, faster;
  };
  const Case cases[] = {
      {1, 1, 2},    {2, 1, 5},     {5, 2, 10},     {10, 5, 17},   {17, 10, 35},
      {35, 17, 70}, {70, 35, 140}, {140, 70, 280}, {280, 140, 0}, {0, 280, 0},  // unpaced is the top
      {50, 35, 70}, {3, 2, 5},     {1000, 280, 0}, {300, 280, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SlowerSpeed(c.from), c.slower) << c.from;
    EXPECT_EQ(FasterSpeed(c.from), c.faster) << c.from;
  }
}

TEST(SpeedLadder, SaysTheSpeedInWords) {
  EXPECT_EQ(SpeedText(35), "35 frames a second");
  EXPECT_EQ(SpeedText(1), "1 frame a second");
  EXPECT_EQ(SpeedText(0), "unpaced");
}

// Runs frames through the controls as the host does: a frame is computed
// only when the one before it is not held; commands come between polls.
// Returns how many frames were computed after each batch of commands, with
// `polls` looks at the hold after each.
struct FrameRun {
  Controls controls;
  int frames = 0;
  void Frames(int polls) {
    for (int i = 0; i < polls; ++i) {
      if (!controls.Hold()) ++frames;
    }
  }
};

TEST(Controls, PauseHoldsEveryFrameAndAStepLetsExactlyOneThrough) {
  FrameRun run{Controls(70, false)};
  run.Frames(5);
  EXPECT_EQ(run.frames, 5);
  EXPECT_EQ(run.controls.Apply(HostCommand::kTogglePause), "paused");
  run.Frames(100);
  EXPECT_EQ(run.frames, 5);  // held
  EXPECT_EQ(run.controls.Apply(HostCommand::kStep), "paused: one frame");
  run.Frames(100);
  EXPECT_EQ(run.frames, 6);
  run.controls.Apply(HostCommand::kStep);
  run.controls.Apply(HostCommand::kStep);
  run.Frames(100);
  EXPECT_EQ(run.frames, 8);  // two steps, two frames
  EXPECT_EQ(run.controls.Apply(HostCommand::kTogglePause), "running, 70 frames a second");
  run.Frames(10);
  EXPECT_EQ(run.frames, 18);
}

TEST(Controls, AStepWhileRunningPausesAtTheNextFrame) {
  FrameRun run{Controls(70, false)};
  run.controls.Apply(HostCommand::kStep);
  EXPECT_TRUE(run.controls.paused());
  run.Frames(10);
  EXPECT_EQ(run.frames, 0);
}

TEST(Controls, StartsPausedWhenAsked) {
  FrameRun run{Controls(70, true)};
  run.Frames(10);
  EXPECT_EQ(run.frames, 0);
  EXPECT_EQ(run.controls.Status(), "paused, 70 frames a second");
  // Steps asked for before the pause is lifted are not saved up for later.
  run.controls.Apply(HostCommand::kStep);
  run.controls.Apply(HostCommand::kTogglePause);
  run.Frames(3);
  EXPECT_EQ(run.frames, 3);
  run.controls.Apply(HostCommand::kTogglePause);
  run.Frames(3);
  EXPECT_EQ(run.frames, 3);
}

TEST(Controls, SpeedKeysWalkTheLadderAndComeBack) {
  struct Case {
    std::vector<HostCommand> commands;
    int fps;
    std::string notice, status;
  };
  using C = HostCommand;
  const Case cases[] = {
      {{C::kSlower}, 35, "35 frames a second", "35 frames a second"},
      {{C::kFaster, C::kFaster}, 280, "280 frames a second", "280 frames a second"},
      {{C::kFaster, C::kFaster, C::kFaster, C::kFaster}, 0, "unpaced", "unpaced"},
      {{C::kSlower, C::kSlower, C::kSlower, C::kSlower, C::kSlower, C::kSlower, C::kSlower, C::kSlower},
       1,
       "1 frame a second",
       "1 frame a second"},
      {{C::kSlower, C::kSlower, C::kDefaultSpeed}, 70, "70 frames a second", ""},
      {{C::kTogglePause, C::kFaster}, 140, "140 frames a second", "paused, 140 frames a second"},
      {{C::kScreenshot}, 70, "", ""},
  };
  for (const Case& c : cases) {
    Controls controls(70, false);
    std::string notice;
    for (const C command : c.commands) notice = controls.Apply(command);
    EXPECT_EQ(controls.fps(), c.fps) << c.notice;
    EXPECT_EQ(notice, c.notice);
    EXPECT_EQ(controls.Status(), c.status) << c.notice;
  }
}

TEST(Controls, TheDefaultSpeedIsTheStartingOne) {
  Controls controls(50, false);  // off the ladder
  controls.Apply(HostCommand::kFaster);
  EXPECT_EQ(controls.fps(), 70);
  controls.Apply(HostCommand::kDefaultSpeed);
  EXPECT_EQ(controls.fps(), 50);
  EXPECT_EQ(controls.Status(), "");
}

}  // namespace
}  // namespace pc

#include "platform/host/controls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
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
  EXPECT_EQ(run.controls.Status(), "paused");  // at the starting speed: not named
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
      {{C::kTogglePause}, 70, "paused", "paused"},
      {{C::kSlower, C::kTogglePause, C::kDefaultSpeed}, 70, "70 frames a second", "paused"},
      {{C::kStep}, 70, "paused: one frame", "paused"},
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

// With the option, the focus going pauses a running program and its
// coming back lets it go on; a pause of the keys' own stays; without the
// option the focus changes nothing.
TEST(Controls, TheFocusPausesOnlyWhereAskedAndOnlyItsOwnPause) {
  struct Case {
    const char* what;
    bool option, start_paused;
    std::vector<HostCommand> commands;
    bool paused;
    std::string last_notice;  // of the last command
  };
  using C = HostCommand;
  const Case cases[] = {
      {"lost", true, false, {C::kFocusLost}, true, "paused: focus lost"},
      {"lost and back", true, false, {C::kFocusLost, C::kFocusGained}, false, "running, 70 frames a second"},
      {"no option", false, false, {C::kFocusLost}, false, ""},
      {"no option, back", false, true, {C::kFocusLost, C::kFocusGained}, true, ""},
      {"paused before", true, true, {C::kFocusLost, C::kFocusGained}, true, ""},
      {"paused by key while out",
       true,
       false,
       {C::kFocusLost, C::kTogglePause, C::kTogglePause, C::kFocusGained},
       true,
       ""},
      // The step lets one frame through, and the pause stays.
      {"stepped while out", true, false, {C::kFocusLost, C::kStep, C::kFocusGained}, true, ""},
      {"back twice", true, false, {C::kFocusLost, C::kFocusGained, C::kFocusGained}, false, ""},
      {"back without loss", true, false, {C::kFocusGained}, false, ""},
  };
  for (const Case& c : cases) {
    FrameRun run{Controls(70, c.start_paused, c.option)};
    std::string notice;  // of the last command
    for (const C command : c.commands) notice = run.controls.Apply(command);
    EXPECT_EQ(run.controls.paused(), c.paused) << c.what;
    EXPECT_EQ(notice, c.last_notice) << c.what;
    run.Frames(4);
    const bool stepped = c.commands.size() > 1 && c.commands[1] == C::kStep;
    EXPECT_EQ(run.frames, c.paused ? (stepped ? 1 : 0) : 4) << c.what;
  }
}

// The count of a recording's frames comes a second after the recording
// began and every second after that, and starts afresh with the next one.
TEST(RecordingCount, EverySecondWhileARecordingRuns) {
  using namespace std::chrono_literals;
  RecordingCount count;
  const RecordingCount::Clock::time_point t0{};
  EXPECT_EQ(count.Tick(std::nullopt, t0), "");
  EXPECT_EQ(count.Tick(0, t0 + 10ms), "");  // the recording began
  EXPECT_EQ(count.Tick(1, t0 + 500ms), "");
  EXPECT_EQ(count.Tick(1, t0 + 1009ms), "");
  EXPECT_EQ(count.Tick(1, t0 + 1010ms), "recording: 1 frame");
  EXPECT_EQ(count.Tick(2, t0 + 1500ms), "");
  EXPECT_EQ(count.Tick(70, t0 + 2010ms), "recording: 70 frames");
  EXPECT_EQ(count.Tick(std::nullopt, t0 + 2500ms), "");  // stopped
  EXPECT_EQ(count.Tick(0, t0 + 3100ms), "");
  EXPECT_EQ(count.Tick(3, t0 + 3600ms), "");
  EXPECT_EQ(count.Tick(71, t0 + 4100ms), "recording: 71 frames");
}

}  // namespace
}  // namespace pc

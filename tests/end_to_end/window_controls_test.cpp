// The built program in a real window, on a virtual X server of the test's
// own: the host's controls (pause, step, speed, restart) and the notice they
// put over the picture.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/headless_run.h"
#include "tests/support/png_reader.h"
#include "tests/support/run_program.h"
// Last: the X library's macros would clash with the headers above.
#include "tests/support/window_harness.h"

namespace pc::window {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using namespace testing_support;

// The picture of frame k exactly as plasma-fixed draws it, by colour index.
bool IsFrame(const IndexedPng& png, const plasma_fixed::SineTableType& table, int k) {
  if (png.width != kScreenWidth || png.height != kScreenHeight) return false;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const std::uint8_t want =
          x <= 100 && y <= 100 ? plasma_fixed::PixelColour(table, static_cast<std::int16_t>(k),
                                                           static_cast<std::int16_t>(x), static_cast<std::int16_t>(y))
                               : 0;
      if (png.pixels[static_cast<std::size_t>(y * kScreenWidth + x)] != want) return false;
    }
  }
  return true;
}

// Pause holds the picture and computes nothing; a step shows exactly the
// next frame; the notice over the picture is in no screenshot; pausing again
// lets the animation go on.
TEST_F(WindowEndToEnd, PauseHoldsThePictureAndAStepShowsTheNextFrame) {
  auto p = Run({"--aspect=square", "--scale=1"});
  const std::string pictures = dir_ + "/Pictures/plasma";
  const Window w = FindWindow();
  ASSERT_NE(w, 0u) << p->err();
  ASSERT_TRUE(WaitFor([&] { return Lines(p->out()).size() == Intro().size(); })) << State(*p, w);
  Type(w, {XK_space});
  ASSERT_TRUE(WaitForFrame(w, 30000, 0)) << "no frame of the animation showed" << State(*p, w);

  ASSERT_TRUE(WaitFor([&] { return Title(w).ends_with(" fps"); }, 10s)) << Title(w) << State(*p, w);
  Type(w, {XK_Pause});
  // Paused at the starting speed: no rate (it computes none) and no speed.
  ASSERT_TRUE(WaitFor([&] { return Title(w) == "plasma-fixed - paused"; })) << Title(w) << State(*p, w);
  // The notice is over the picture for a moment: no frame shows whole.
  EXPECT_TRUE(WaitFor(
      [&] {
        const auto noticed = Grab(w);
        return noticed && !ShownFrame(*noticed, 30000, 0);
      },
      1s))
      << "no notice over the picture";
  // A screenshot meanwhile has the frame, not the notice.
  Type(w, {XK_Control_L, XK_F5});
  std::vector<std::string> shots;
  ASSERT_TRUE(WaitFor([&] { return !(shots = FilesLike(pictures, "plasma-fixed-", ".png")).empty(); })) << State(*p, w);
  std::optional<IndexedPng> shot;
  ASSERT_TRUE(WaitFor([&] { return (shot = ReadIndexedPng(shots[0])).has_value(); }));
  std::this_thread::sleep_for(1500ms);  // the notices are gone
  const auto first = Grab(w);
  ASSERT_TRUE(first);
  const auto held = ShownFrame(*first, 30000, 0);
  ASSERT_TRUE(held) << State(*p, w);
  EXPECT_TRUE(IsFrame(*shot, table_, *held)) << "the screenshot is not the frame shown, " << *held;
  std::this_thread::sleep_for(1s);
  const auto second = Grab(w);
  ASSERT_TRUE(second);
  EXPECT_EQ(first->px, second->px) << "the picture moved while paused" << State(*p, w);

  // One step, then two: the frames after the held one, none skipped.
  for (const int steps : {1, 2}) {
    const auto shown = Grab(w);
    ASSERT_TRUE(shown);
    const auto before = ShownFrame(*shown, 30000, 0);
    ASSERT_TRUE(before) << State(*p, w);
    for (int i = 0; i < steps; ++i) {
      Type(w, {XK_Control_L, XK_F8});
      std::this_thread::sleep_for(100ms);  // a press right after a release would be a repeat
    }
    std::this_thread::sleep_for(1500ms);
    const auto after = Grab(w);
    ASSERT_TRUE(after);
    EXPECT_EQ(ShownFrame(*after, 30000, 0), *before + steps) << State(*p, w);
  }
  EXPECT_EQ(Title(w), "plasma-fixed - paused");  // the frames stepped through are no rate

  // Ctrl+F7 as well as Pause: the animation goes on.
  Type(w, {XK_Control_L, XK_F7});
  EXPECT_TRUE(WaitFor([&] { return Title(w).find("paused") == std::string::npos; })) << State(*p, w);
  // A rate again, measured since it went on.
  EXPECT_TRUE(WaitFor([&] {
    const std::string title = Title(w);
    return title.starts_with("plasma-fixed - ") && title.ends_with(" fps") && std::atoi(title.c_str() + 15) > 0;
  })) << Title(w);
  std::set<std::vector<display::Argb>> moving;
  for (const auto end = Clock::now() + 1s; Clock::now() < end;) {
    if (auto img = Grab(w)) moving.insert(std::move(img->px));
  }
  EXPECT_GE(moving.size(), 10u) << State(*p, w);
  Type(w, {XK_Escape});
  EXPECT_EQ(p->Wait(), 0) << State(*p, w);
  EXPECT_EQ(Lines(p->out()), AllLines());
}

// The measured rate in the title follows the speed keys; restart shows the
// introduction again, and the program goes on from its first frame.
TEST_F(WindowEndToEnd, SpeedKeysChangeTheRateAndRestartBeginsAgain) {
  auto p = Run({"--aspect=square", "--scale=1"});
  const Window w = FindWindow();
  ASSERT_NE(w, 0u) << p->err();
  ASSERT_TRUE(WaitFor([&] { return Lines(p->out()).size() == Intro().size(); })) << State(*p, w);
  Type(w, {XK_space});
  ASSERT_TRUE(WaitForFrame(w, 30000, 0)) << State(*p, w);
  // The rate the title measures, a whole second of it after the title said
  // the speed asked for.
  auto rate_with = [&](const std::string& status) -> int {
    if (!WaitFor([&] { return Title(w).ends_with(status); }, 10s)) return -1;
    std::this_thread::sleep_for(2200ms);
    const std::string title = Title(w);
    const auto fps = title.find(" fps");
    if (fps == std::string::npos || title.rfind(" - ", fps) == std::string::npos) return -1;
    return std::atoi(title.c_str() + title.rfind(" - ", fps) + 3);
  };
  Type(w, {XK_Control_L, XK_F2});      // 70 down to 35
  std::this_thread::sleep_for(100ms);  // a press right after a release would be a repeat
  Type(w, {XK_Control_L, XK_F2});      // and to 17
  const int slow = rate_with("17 frames a second");
  EXPECT_GE(slow, 15) << Title(w) << State(*p, w);
  EXPECT_LE(slow, 18) << State(*p, w);
  Type(w, {XK_Control_L, XK_F3});  // up to 35
  Type(w, {XK_Control_L, XK_F4});  // back to 70
  EXPECT_TRUE(WaitFor(
      [&] {
        const std::string title = Title(w);
        return title.ends_with(" fps") && std::atoi(title.c_str() + title.rfind(" - ") + 3) >= 60;
      },
      10s))
      << State(*p, w);

  Type(w, {XK_Control_L, XK_F9});
  ASSERT_TRUE(WaitFor([&] { return Lines(p->out()).size() == 2 * Intro().size(); })) << State(*p, w);
  EXPECT_TRUE(p->running());
  Type(w, {XK_Pause});  // paused from the first frame on
  ASSERT_TRUE(WaitFor([&] { return Title(w).find("paused") != std::string::npos; })) << Title(w) << State(*p, w);
  Type(w, {XK_space});
  const auto restarted = WaitForFrame(w, 30000, 0);
  ASSERT_TRUE(restarted) << State(*p, w);
  EXPECT_EQ(*restarted, 1) << "not the first frame after the restart";
  Type(w, {XK_Escape});
  Type(w, {XK_Pause});
  EXPECT_EQ(p->Wait(), 0) << State(*p, w);
  std::vector<std::string> twice = Intro();
  for (const auto& line : AllLines()) twice.push_back(line);
  EXPECT_EQ(Lines(p->out()), twice);
}

// Held paused from its first frame and stepped, the port-reading program
// draws the same frames as a headless run: it reads the same port at every
// frame whatever the pauses and speeds, and its feedback plasma would show
// any frame that differed in every later one.
TEST_F(WindowEndToEnd, PausesAndStepsLeaveTheFramesAsTheyAre) {
  const std::string shot = dir_ + "/paused.png";
  auto p = Run({"--paused", "--frames", "8", "--screenshot", shot}, PLASMA_PALETTE_BIN, "plasma-palette");
  const Window w = FindWindow();
  ASSERT_NE(w, 0u) << p->err();
  ASSERT_TRUE(WaitFor([&] { return Title(w).find("paused") != std::string::npos; })) << State(*p, w);
  for (int i = 0; i < 2; ++i) {
    Type(w, {XK_Control_L, XK_F8});
    std::this_thread::sleep_for(300ms);
  }
  Type(w, {XK_Control_L, XK_F2});  // slower, and on
  std::this_thread::sleep_for(300ms);
  Type(w, {XK_Pause});
  EXPECT_EQ(p->Wait(), 0) << State(*p, w);
  const auto windowed = ReadIndexedPng(shot);
  ASSERT_TRUE(windowed) << State(*p, w);
  const auto headless = RunHeadless(PLASMA_PALETTE_BIN, {"--frames", "8"});
  ASSERT_TRUE(headless.png) << headless.run.err;
  EXPECT_TRUE(windowed->pixels == headless.png->pixels) << "the eighth frame differs";
  EXPECT_TRUE(windowed->palette == headless.png->palette) << "the palette differs";
}

// While a recording of the hot key runs, the count of its frames is over
// the picture, renewed every second: long after the notice of its start
// has gone, no grab shows a whole frame; once it is saved, frames show
// whole again.
TEST_F(WindowEndToEnd, ARecordingShowsItsCountOfFramesWhileItRuns) {
  auto p = Run({"--aspect=square", "--scale=1", "--fps", "35"});
  const Window w = FindWindow();
  ASSERT_NE(w, 0u) << p->err();
  ASSERT_TRUE(WaitFor([&] { return Lines(p->out()).size() == Intro().size(); })) << State(*p, w);
  Type(w, {XK_space});
  ASSERT_TRUE(WaitForFrame(w, 30000, 0)) << State(*p, w);
  Type(w, {XK_Control_L, XK_F6});
  ASSERT_TRUE(WaitFor([&] { return Title(w).find("recording") != std::string::npos; })) << State(*p, w);
  std::this_thread::sleep_for(1600ms);  // the notice of the start is gone
  int grabs = 0, whole = 0;
  for (const auto end = Clock::now() + 2500ms; Clock::now() < end; ++grabs) {
    const auto img = Grab(w);
    ASSERT_TRUE(img);
    if (ShownFrame(*img, 30000, 0)) ++whole;
  }
  EXPECT_GT(grabs, 10);
  EXPECT_EQ(whole, 0) << "a whole frame showed while recording" << State(*p, w);
  Type(w, {XK_Control_L, XK_F6});
  EXPECT_TRUE(WaitFor([&] { return Title(w).find("recording") == std::string::npos; })) << State(*p, w);
  EXPECT_TRUE(WaitForFrame(w, 30000, 0)) << "the notice stays" << State(*p, w);
  EXPECT_EQ(FilesLike(dir_ + "/Videos/plasma", "plasma-fixed-", ".webp").size(), 1u);
  Type(w, {XK_Escape});
  EXPECT_EQ(p->Wait(), 0) << State(*p, w);
}

// With --pause-on-focus-loss, the window losing the focus to another
// (xdotool windowfocus) holds the picture, and getting it back lets the
// animation go on; without it, the focus changes nothing.
TEST_F(WindowEndToEnd, PausedWhileAnotherWindowHasTheFocusOnlyWhenAsked) {
  const std::string xdotool = FindTool("xdotool");
  if (xdotool.empty()) GTEST_SKIP() << "xdotool is not installed";
  const auto focus = [&](Window target) {
    const RunResult r = testing_support::Run(
        "/usr/bin/env", {"DISPLAY=" + server_.name(), xdotool, "windowfocus", "--sync", std::to_string(target)}, 10s);
    EXPECT_EQ(r.exit_code, 0) << r.err;
  };
  const auto moving = [&](Window w) {
    std::set<std::vector<display::Argb>> seen;
    for (const auto end = Clock::now() + 1s; Clock::now() < end;) {
      if (auto img = Grab(w)) seen.insert(std::move(img->px));
    }
    return seen.size() >= 5;
  };
  for (const bool option : {true, false}) {
    SCOPED_TRACE(option ? "--pause-on-focus-loss" : "without the option");
    std::vector<std::string> args = {"--aspect=square", "--scale=1"};
    if (option) args.push_back("--pause-on-focus-loss");
    auto p = Run(args);
    const Window w = FindWindow();
    ASSERT_NE(w, 0u) << p->err();
    ASSERT_TRUE(WaitFor([&] { return Lines(p->out()).size() == Intro().size(); })) << State(*p, w);
    Type(w, {XK_space});
    ASSERT_TRUE(WaitForFrame(w, 30000, 0)) << State(*p, w);

    const Window other = XCreateSimpleWindow(x(), DefaultRootWindow(x()), 700, 500, 200, 100, 0, 0, 0);
    XMapWindow(x(), other);
    XSync(x(), False);
    ASSERT_TRUE(WaitFor([&] {
      XWindowAttributes a{};
      return XGetWindowAttributes(x(), other, &a) && a.map_state == IsViewable;
    }));
    focus(other);
    if (option) {
      ASSERT_TRUE(WaitFor([&] { return Title(w).find("paused") != std::string::npos; })) << State(*p, w);
      std::this_thread::sleep_for(1500ms);  // the notice is gone
      const auto first = Grab(w);
      std::this_thread::sleep_for(1s);
      const auto second = Grab(w);
      ASSERT_TRUE(first && second);
      EXPECT_EQ(first->px, second->px) << "the picture moved out of focus" << State(*p, w);
    } else {
      std::this_thread::sleep_for(500ms);
      EXPECT_TRUE(moving(w)) << "held without the option" << State(*p, w);
      EXPECT_EQ(Title(w).find("paused"), std::string::npos) << State(*p, w);
    }
    focus(w);
    EXPECT_TRUE(WaitFor([&] { return Title(w).find("paused") == std::string::npos; })) << State(*p, w);
    EXPECT_TRUE(moving(w)) << "still held with the focus back" << State(*p, w);
    XDestroyWindow(x(), other);
    XSync(x(), False);
    Type(w, {XK_Escape});
    EXPECT_EQ(p->Wait(), 0) << State(*p, w);
  }
}

}  // namespace
}  // namespace pc::window

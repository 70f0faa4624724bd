// The built program in a real window, on a virtual X server of the test's
// own: what the window shows, in the shape and at the size asked, frame by
// frame.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/display/shared/argb_picture.h"
#include "platform/display/shared/geometry.h"
#include "tests/support/harness.h"
#include "tests/support/run_program.h"
// Last: the X library's macros would clash with the headers above.
#include "tests/support/window_harness.h"

namespace pc::window {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using namespace testing_support;

TEST_F(WindowEndToEnd, SquarePixelsShowTheTextAndEachFrameExactly) {
  auto p = Run({"--aspect=square", "--scale=2", "--fps=5", "--frames=10"});
  const Window w = FindWindow();
  ASSERT_NE(w, 0u) << p->err();
  EXPECT_EQ(WindowSizeOf(w), (display::Size{640, 400}));

  // The prompt, cell for cell in the console font, the cursor in either phase.
  TextScreen screen;
  screen.Clear();
  for (const auto& line : Intro()) screen.WriteLine(line);
  std::vector<display::Argb> on(640 * 400), off(640 * 400);
  display::DrawText(screen, 8, {screen.row, screen.column, true}, on);
  display::DrawText(screen, 8, {screen.row, screen.column, false}, off);
  bool text_shown = WaitFor([&] {
    const auto img = Grab(w);
    return img && (img->px == on || img->px == off);
  });
  EXPECT_TRUE(text_shown) << "the prompt did not show" << State(*p, w);
  EXPECT_EQ(testing_support::Lines(p->out()), Intro());

  Type(w, {XK_space});
  const auto shown = WaitForFrame(w, 10, 0);
  EXPECT_TRUE(shown) << "no frame of the animation showed" << State(*p, w);

  EXPECT_EQ(p->Wait(), 0) << State(*p, w);
  EXPECT_EQ(testing_support::Lines(p->out()), AllLines());
}

TEST_F(WindowEndToEnd, CrtShapeByDefaultAndTheTitleShowsTheRate) {
  auto p = Run({"--fps=10"});
  const Window w = FindWindow();
  ASSERT_NE(w, 0u) << p->err();
  EXPECT_EQ(WindowSizeOf(w), (display::Size{960, 720}));
  ASSERT_TRUE(WaitFor([&] { return testing_support::Lines(p->out()).size() == Intro().size(); })) << State(*p, w);

  Type(w, {XK_Return});
  // Each emulated pixel is three window pixels wide and 3.6 tall.
  EXPECT_TRUE(WaitForFrame(w, 1000, 3)) << "no frame of the animation showed" << State(*p, w);
  // Made wider, the window shows the same 4:3 picture between bars.
  XResizeWindow(x(), w, 1100, 500);
  EXPECT_TRUE(WaitFor([&] { return WindowSizeOf(w) == display::Size{1100, 500}; }));
  EXPECT_TRUE(WaitForFrame(w, 1000, 3, display::Size{4, 3})) << "no frame in the letterbox" << State(*p, w);
  std::string title;
  EXPECT_TRUE(WaitFor([&] {
    title = Title(w);
    return title.starts_with("plasma-fixed - ") && title.ends_with(" fps") && title != "plasma-fixed - 0 fps";
  })) << title
      << State(*p, w);

  Type(w, {XK_Escape});
  EXPECT_EQ(p->Wait(), 0) << State(*p, w);
  EXPECT_EQ(testing_support::Lines(p->out()), AllLines());
}

// Each frame handed over wakes the display at once: at 70 frames a second the
// window shows a new picture many times a second, not only when its wait for
// the X server's events runs out (four times a second).
TEST_F(WindowEndToEnd, TheWindowFollowsTheAnimation) {
  auto p = Run({"--aspect=square", "--scale=1"});
  const Window w = FindWindow();
  ASSERT_NE(w, 0u) << p->err();
  ASSERT_TRUE(WaitFor([&] { return testing_support::Lines(p->out()).size() == Intro().size(); })) << State(*p, w);
  Type(w, {XK_space});
  ASSERT_TRUE(WaitForFrame(w, 30000, 0)) << "no frame of the animation showed" << State(*p, w);
  std::set<std::vector<display::Argb>> pictures;
  for (const auto end = Clock::now() + 1s; Clock::now() < end;) {
    if (auto img = Grab(w)) pictures.insert(std::move(img->px));
  }
  EXPECT_GE(pictures.size(), 12u) << State(*p, w);
  Type(w, {XK_Escape});
  EXPECT_EQ(p->Wait(), 0) << State(*p, w);
}

// The window opens within the screen (Xvfb's is 1280 x 1024), its shape
// kept, and a --scale that had to come down is said once.
TEST_F(WindowEndToEnd, TheWindowFitsTheScreen) {
  struct Case {
    const char* scale;
    bool reduced;
  } cases[] = {{"16", true}, {"2", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("--scale ") + c.scale);
    auto p = Run({"--scale", c.scale});
    const Window w = FindWindow();
    ASSERT_NE(w, 0u) << p->err();
    // The scale it opens at is said once the window has its frame, and the
    // window then comes to that size.
    const auto said = [](display::Size size) {
      return "plasma-fixed: --scale 16 does not fit the screen: the window opens at scale " +
             std::to_string(size.w / 320) + " (" + std::to_string(size.w) + " x " + std::to_string(size.h) + ")\n";
    };
    if (c.reduced) {
      EXPECT_TRUE(WaitFor([&] { return p->err() == said(WindowSizeOf(w)); })) << p->err() << State(*p, w);
    } else {
      EXPECT_EQ(WindowSizeOf(w), (display::Size{640, 480}));
    }
    const display::Size size = WindowSizeOf(w);
    EXPECT_LE(size.w, 1280) << State(*p, w);
    EXPECT_LE(size.h, 1024) << State(*p, w);
    EXPECT_EQ(size.w * 3, size.h * 4) << size.w << " x " << size.h;
    // The title bar too stays on the screen.
    const display::Size frame = FrameSizeOf(w);
    EXPECT_LE(frame.w, 1280) << frame.w << " x " << frame.h << State(*p, w);
    EXPECT_LE(frame.h, 1024) << frame.w << " x " << frame.h << State(*p, w);
    const std::string err = p->err();
    EXPECT_EQ(err.empty(), !c.reduced) << err;
    CloseWindow(w);
    EXPECT_EQ(p->Wait(), 0) << State(*p, w);
    EXPECT_EQ(p->err(), err);  // said once
  }
}

}  // namespace
}  // namespace pc::window

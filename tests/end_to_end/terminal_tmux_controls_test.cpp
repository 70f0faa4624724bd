// The built program in a real terminal, a tmux pane: the host's controls
// from the keys a terminal sends, which never reach the program.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/tmux_pane.h"

namespace {

using namespace std::chrono_literals;
using namespace testing_support;

const char kIntro[] = "This program will only do one thing";
const char kFirstClosing[] = "I'm gonna say this again because";

// The window's host controls in a terminal that sends Ctrl with the
// function keys: Ctrl+F7 holds the picture, Ctrl+F8 shows one more frame,
// Ctrl+F7 again lets it move on; none of them reaches the program, and
// Ctrl+C keeps its meaning. What a key did shows for a moment in the bottom
// row, which the picture leaves free.
TEST(Tmux, CtrlF7PausesTheAnimationAndCtrlF8StepsIt) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  Pane pane("env COLORTERM=truecolor");
  ASSERT_TRUE(pane.Shows(kIntro)) << pane.Capture();
  pane.Keys("Enter");
  ASSERT_TRUE(pane.Shows("\u2580")) << pane.Capture();
  // The picture's rows, without the bottom one, which shows for a moment
  // what a key did.
  const auto picture = [&] {
    const std::string all = pane.Capture(true);
    const std::size_t last = all.rfind('\n', all.size() - 2);
    return all.substr(0, last == std::string::npos ? 0 : last);
  };
  const auto bottom_row = [&] {
    const std::string all = pane.Capture();
    const std::size_t last = all.rfind('\n', all.size() - 2);
    return all.substr(last == std::string::npos ? 0 : last + 1);
  };
  auto moving = [&] {
    const std::string a = picture();
    std::this_thread::sleep_for(500ms);
    return picture() != a;
  };
  EXPECT_TRUE(moving());
  pane.Keys("C-F7");
  EXPECT_TRUE(pane.WaitFor([&] { return bottom_row().starts_with(" paused"); }, 5s)) << pane.Capture();
  std::this_thread::sleep_for(300ms);
  const std::string held = picture();
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(picture(), held) << "the picture moved while paused";
  EXPECT_TRUE(pane.WaitFor([&] { return bottom_row().find_first_not_of(" \n") == std::string::npos; }, 5s))
      << "the notice stays: " << bottom_row();
  pane.Keys("C-F8");
  EXPECT_TRUE(pane.WaitFor([&] { return picture() != held; }, 5s)) << "a step showed nothing new";
  std::this_thread::sleep_for(300ms);
  const std::string stepped = picture();
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(picture(), stepped) << "more than one frame for a step";
  pane.Keys("C-F7");
  EXPECT_TRUE(pane.WaitFor([&] { return moving(); }, 5s)) << "still paused";
  pane.Keys("C-c");  // a key for the program: it ends the animation
  ASSERT_EQ(pane.Code(), 0) << pane.Capture();
  EXPECT_EQ(pane.Capture().rfind(kFirstClosing, 0), 0u) << pane.Capture();
  ExpectRestored(pane);
}

}  // namespace

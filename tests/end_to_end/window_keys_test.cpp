// The built program in a real window, on a virtual X server of the test's
// own: the keys typed into it, for the program and for the host's hot keys
// (a screenshot, a recording).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/png_reader.h"
#include "tests/support/run_program.h"
// Last: the X library's macros would clash with the headers above.
#include "tests/support/window_harness.h"

#include <X11/extensions/XTest.h>

namespace pc::window {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using namespace testing_support;

TEST_F(WindowEndToEnd, HotKeysStayWithTheHost) {
  // Any of these reaching the program would end it at once: a function key
  // holds back its scan code, so the animation would stop before a frame.
  auto p = Run({"--aspect=square", "--scale=2"});
  const Window w = FindWindow();
  ASSERT_NE(w, 0u) << p->err();
  ASSERT_TRUE(WaitFor([&] { return testing_support::Lines(p->out()).size() == Intro().size(); })) << State(*p, w);

  const std::vector<std::vector<KeySym>> toggles = {{XK_F11}, {XK_Alt_L, XK_Return}};
  for (const auto& chord : toggles) {
    Type(w, chord);
    if (server_.has_wm()) {
      EXPECT_TRUE(WaitFor([&] {
        return WindowSizeOf(w) == display::Size{1280, 1024};
      })) << "not full screen"
          << State(*p, w);
    }
    Type(w, chord);
    if (server_.has_wm()) {
      EXPECT_TRUE(WaitFor([&] {
        return WindowSizeOf(w) == display::Size{640, 400};
      })) << "not back from full screen"
          << State(*p, w);
    }
  }
  Type(w, {XK_Control_L, XK_F5});
  Type(w, {XK_Control_L, XK_F6});
  // And stopped again: a recording's count of frames would cover the
  // picture.
  std::this_thread::sleep_for(100ms);  // a press right after a release would be a repeat
  Type(w, {XK_Control_L, XK_F6});

  Type(w, {XK_space});
  EXPECT_TRUE(WaitForFrame(w, 30000, 0)) << "the program did not animate" << State(*p, w);
  EXPECT_TRUE(p->running()) << State(*p, w);
  Type(w, {XK_Escape});
  EXPECT_EQ(p->Wait(), 0) << State(*p, w);
  EXPECT_EQ(testing_support::Lines(p->out()), AllLines());
}

TEST_F(WindowEndToEnd, HotKeysSaveAScreenshotAndARecording) {
  auto p = Run({"--aspect=square", "--scale=1"});
  const std::string pictures = dir_ + "/Pictures/plasma", videos = dir_ + "/Videos/plasma";
  const Window w = FindWindow();
  ASSERT_NE(w, 0u) << p->err();
  ASSERT_TRUE(WaitFor([&] { return testing_support::Lines(p->out()).size() == Intro().size(); })) << State(*p, w);

  // At the prompt: the text screen as the window shows it, eight-dot cells
  // for square pixels.
  Type(w, {XK_Control_L, XK_F5});
  std::vector<std::string> shots;
  ASSERT_TRUE(WaitFor([&] { return !(shots = FilesLike(pictures, "plasma-fixed-", ".png")).empty(); }))
      << "no screenshot of the text screen" << State(*p, w);
  std::optional<testing_support::IndexedPng> png;
  ASSERT_TRUE(WaitFor([&] { return (png = testing_support::ReadIndexedPng(shots[0])).has_value(); }));
  EXPECT_EQ(png->width, 640);
  EXPECT_EQ(png->height, 400);
  std::filesystem::remove(shots[0]);

  Type(w, {XK_space});
  ASSERT_TRUE(WaitForFrame(w, 30000, 0)) << "no frame of the animation showed" << State(*p, w);
  Type(w, {XK_Control_L, XK_F5});
  ASSERT_TRUE(WaitFor([&] { return !(shots = FilesLike(pictures, "plasma-fixed-", ".png")).empty(); }))
      << "no screenshot" << State(*p, w);
  ASSERT_TRUE(WaitFor([&] { return (png = testing_support::ReadIndexedPng(shots[0])).has_value(); }));
  EXPECT_EQ(png->width, 320);
  EXPECT_EQ(png->height, 200);

  // A recording, WebP by default: frames reach the disk as they come.
  Type(w, {XK_Control_L, XK_F6});
  EXPECT_TRUE(WaitFor([&] { return Title(w).find("recording") != std::string::npos; })) << State(*p, w);
  ASSERT_TRUE(WaitFor([&] { return BytesOf(videos, ".plasma-fixed-") > 10000; })) << "nothing recorded" << State(*p, w);
  Type(w, {XK_Control_L, XK_F6});
  EXPECT_TRUE(WaitFor([&] { return Title(w).find("recording") == std::string::npos; })) << State(*p, w);
  const auto webps = FilesLike(videos, "plasma-fixed-", ".webp");
  ASSERT_EQ(webps.size(), 1u);
  EXPECT_EQ(BytesOf(videos, ".plasma-fixed-"), 0u);  // nothing left beside it
  const std::string webp = ReadFile(webps[0]);
  ASSERT_GT(webp.size(), 12u);
  EXPECT_EQ(webp.substr(0, 4), "RIFF");
  EXPECT_EQ(webp.substr(8, 8), "WEBPVP8X");
  // The RIFF size is filled in: the file is complete.
  const auto riff = static_cast<std::size_t>(
      static_cast<unsigned char>(webp[4]) | static_cast<unsigned char>(webp[5]) << 8 |
      static_cast<unsigned char>(webp[6]) << 16 | static_cast<std::size_t>(static_cast<unsigned char>(webp[7])) << 24);
  EXPECT_EQ(riff + 8, webp.size());

  // Each said where, by the whole path.
  const std::string err = p->err();
  EXPECT_NE(err.find("plasma-fixed: screenshot saved to '" + shots[0] + "'\n"), std::string::npos) << err;
  EXPECT_NE(err.find("plasma-fixed: recorded "), std::string::npos) << err;
  EXPECT_NE(err.find(" frames to '" + webps[0] + "'\n"), std::string::npos) << err;
  EXPECT_TRUE(p->running()) << State(*p, w);  // none of the hot keys reached the program
  Type(w, {XK_Escape});
  EXPECT_EQ(p->Wait(), 0) << State(*p, w);
  EXPECT_EQ(testing_support::Lines(p->out()), AllLines());
}

TEST_F(WindowEndToEnd, ClosingTheWindowCompletesTheRecording) {
  for (const std::string name : {"closed.gif", "closed.webp"}) {
    SCOPED_TRACE(name);
    const std::string path = dir_ + "/" + name;
    auto p = Run({"--aspect=square", "--scale=1", "--record", path});
    const Window w = FindWindow();
    ASSERT_NE(w, 0u) << p->err();
    ASSERT_TRUE(WaitFor([&] { return testing_support::Lines(p->out()).size() == Intro().size(); })) << State(*p, w);
    Type(w, {XK_space});
    ASSERT_TRUE(WaitForFrame(w, 30000, 0)) << "no frame of the animation showed" << State(*p, w);
    ASSERT_TRUE(WaitFor([&] { return BytesOf(dir_, "." + name) > 10000; })) << "nothing recorded" << State(*p, w);
    CloseWindow(w);
    EXPECT_EQ(p->Wait(), 0) << State(*p, w);
    const std::string bytes = ReadFile(path);
    if (name.ends_with(".gif")) {
      EXPECT_TRUE(bytes.starts_with("GIF89a"));
      EXPECT_TRUE(bytes.ends_with(";"));  // the trailer
    } else {
      ASSERT_GT(bytes.size(), 12u);
      const auto riff =
          static_cast<std::size_t>(static_cast<unsigned char>(bytes[4]) | static_cast<unsigned char>(bytes[5]) << 8 |
                                   static_cast<unsigned char>(bytes[6]) << 16 |
                                   static_cast<std::size_t>(static_cast<unsigned char>(bytes[7])) << 24);
      EXPECT_EQ(riff + 8, bytes.size());
    }
    EXPECT_EQ(BytesOf(dir_, "." + name), 0u);
  }
}

// Keys reach the program as the PC had them: at each look at the keyboard,
// every event since the last one, in order. plasma-palette reads the port
// once a frame, so a press and release of Esc within one frame is missed,
// and a held Esc stops it at the next frame.
TEST_F(WindowEndToEnd, ThePortShowsTheLastKeyEventAtEachFrame) {
  // Ten frames a second: the two halves of an instant tap come well within
  // one frame.
  auto p = Run({"--fps=10"}, PLASMA_PALETTE_BIN, "plasma-palette");
  const Window w = FindWindow();
  ASSERT_NE(w, 0u) << p->err();
  ASSERT_TRUE(WaitFor([&] { return Title(w).ends_with(" fps"); })) << State(*p, w);
  for (int tap = 0; tap < 3; ++tap) {
    Type(w, {XK_Escape});
    std::this_thread::sleep_for(300ms);
  }
  EXPECT_TRUE(p->running()) << "an instant tap of Esc was seen" << State(*p, w);
  Key(w, XK_Escape, true);
  EXPECT_EQ(p->Wait(), 0) << State(*p, w);
  Key(w, XK_Escape, false);
}

// However many keys come between two looks at the keyboard, the next look
// takes them all: none waits for a later frame.
TEST_F(WindowEndToEnd, AFloodOfKeysLeavesNoBacklog) {
  auto p = Run({}, PLASMA_PALETTE_BIN, "plasma-palette");
  const Window w = FindWindow();
  ASSERT_NE(w, 0u) << p->err();
  ASSERT_TRUE(WaitFor([&] { return Title(w).ends_with(" fps"); })) << State(*p, w);
  XSetInputFocus(x(), w, RevertToPointerRoot, CurrentTime);
  // Taps of a, b, c in turn: a release followed at once by a press of the
  // same key would be taken for its auto-repeat.
  const KeyCode letters[] = {XKeysymToKeycode(x(), XK_a), XKeysymToKeycode(x(), XK_b), XKeysymToKeycode(x(), XK_c)};
  for (int tap = 0; tap < 3000; ++tap) {
    XTestFakeKeyEvent(x(), letters[tap % 3], True, CurrentTime);
    XTestFakeKeyEvent(x(), letters[tap % 3], False, CurrentTime);
  }
  XSync(x(), False);
  // Handed over one tap a frame, the flood would hold Esc back for 40 s.
  Key(w, XK_Escape, true);
  const bool ended = WaitFor([&] { return !p->running(); }, 10s);
  Key(w, XK_Escape, false);
  EXPECT_TRUE(ended) << "Esc waited behind the flood" << State(*p, w);
  EXPECT_EQ(p->Wait(), 0) << State(*p, w);
}

}  // namespace
}  // namespace pc::window

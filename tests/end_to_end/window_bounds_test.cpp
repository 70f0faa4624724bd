// The built program in a real window, on a virtual X server of the test's
// own, at the bounds of its size: a window that another client makes as
// large as the X server allows (the program draws on in bounded memory, and
// shows the picture as before once the window is back to a size that shows
// it), and a screen smaller than the smallest scale.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "platform/display/shared/geometry.h"
#include "tests/support/harness.h"
#include "tests/support/run_program.h"
// Last: the X library's macros would clash with the headers above.
#include "tests/support/window_harness.h"

namespace pc::window {
namespace {

using namespace testing_support;

// A window-sized buffer at 16000 x 12000 is 768 MB; the program with a
// window of its usual size holds about 140 MB (most of it the GL driver's).
constexpr long kMostKilobytes = 400 * 1024;

struct Point {
  int x = 0, y = 0;
};

class WindowBounds : public WindowEndToEnd {
 protected:
  // Where the window's top left is on the screen.
  std::optional<Point> Origin(Window w) {
    int left = 0, top = 0;
    Window child = 0;
    XSync(x(), False);
    if (!XTranslateCoordinates(x(), w, DefaultRootWindow(x()), 0, 0, &left, &top, &child)) return std::nullopt;
    return Point{left, top};
  }

  // How far the window's top left is from that of the window manager's
  // frame around it (none without one).
  std::optional<Point> InFrame(Window w) {
    Window top = w;
    for (;;) {
      Window root = 0, parent = 0, *children = nullptr;
      unsigned n = 0;
      if (!XQueryTree(x(), top, &root, &parent, &children, &n)) return std::nullopt;
      if (children) XFree(children);
      if (parent == root || parent == 0) break;
      top = parent;
    }
    const auto inner = Origin(w), outer = Origin(top);
    if (!inner || !outer) return std::nullopt;
    return Point{inner->x - outer->x, inner->y - outer->y};
  }

  // Makes the window `size` large with its top left at `at`, as another
  // client would; a window manager puts its frame where the client asks.
  void MoveAndResize(Window w, Point at, display::Size size) {
    const Point frame = InFrame(w).value_or(Point{});
    XMoveResizeWindow(x(), w, at.x - frame.x, at.y - frame.y, static_cast<unsigned>(size.w),
                      static_cast<unsigned>(size.h));
    XSync(x(), False);
  }
};

// As large as X allows (32767 x 32767), with a window manager between and
// without, the window put with its middle on the screen: the picture is
// there, as large as the screen takes at its shape (1280 x 960 on 1280 x
// 1024), black around. Never larger: every buffer that follows the window's
// size would be 768 MB at 16000 x 12000, and at 32767 x 32767 more than the
// X protocol carries.
TEST_F(WindowBounds, AWindowMadeHugeByAnotherClientIsDrawnAtMostAtTheScreensSize) {
  struct Case {
    display::Size window;
    Point canvas;  // the picture's top left in the window
  } cases[] = {{{16000, 12000}, {7360, 5520}}, {{32767, 32767}, {15743, 15903}}};
  for (const bool window_manager : {true, false}) {
    SCOPED_TRACE(window_manager ? "with a window manager" : "without a window manager");
    if (!window_manager) {
      ASSERT_TRUE(server_.Start(dir_, {.screen = "1280x1024x24", .window_manager = false, .no_reset = true}))
          << ReadFile(dir_ + "/xvfb.log");
    }
    auto p = Run({"--fps=10"});
    const Window w = FindWindow();
    ASSERT_NE(w, 0u) << p->err();
    ASSERT_TRUE(WaitFor([&] { return Lines(p->out()).size() == Intro().size(); })) << State(*p, w);
    Type(w, {XK_Return});
    ASSERT_TRUE(WaitForFrame(w, 1000, 3)) << "no frame of the animation showed" << State(*p, w);

    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.window.w) + " x " + std::to_string(c.window.h));
      // The picture's place at the screen's left, 32 rows down.
      const Point at{-c.canvas.x, 32 - c.canvas.y};
      MoveAndResize(w, at, c.window);
      ASSERT_TRUE(WaitFor([&] { return WindowSizeOf(w) == c.window; })) << State(*p, w);
      ASSERT_TRUE(WaitFor([&] {
        const auto origin = Origin(w);
        return origin && origin->x == at.x && origin->y == at.y;
      })) << "the window is not where it was put"
          << State(*p, w);
      const Rect canvas{0, 32, 1280, 960};
      std::optional<int> shown;
      EXPECT_TRUE(WaitFor([&] {
        const auto screen = Grab(DefaultRootWindow(x()));
        if (!screen) return false;
        // Black above and below the picture.
        if (canvas.top > 0 && (screen->at(640, canvas.top - 1) != 0xFF000000u ||
                               screen->at(640, canvas.top + canvas.height) != 0xFF000000u)) {
          return false;
        }
        shown = ShownFrame(screen->Crop(canvas), 1000, 3);
        return shown.has_value();
      })) << "no frame in the middle of the window"
          << State(*p, w);
      ASSERT_TRUE(p->running()) << State(*p, w);
    }
    if (kMeasuresMemory) {
      EXPECT_LT(PeakKilobytes(p->pid()), kMostKilobytes);
    }

    MoveAndResize(w, {0, 0}, {960, 720});
    EXPECT_TRUE(WaitFor([&] { return WindowSizeOf(w) == display::Size{960, 720}; })) << State(*p, w);
    EXPECT_TRUE(WaitForFrame(w, 1000, 3, display::Size{4, 3})) << "no frame after the resizes" << State(*p, w);
    Type(w, {XK_Escape});
    EXPECT_EQ(p->Wait(), 0) << State(*p, w);
    EXPECT_EQ(Lines(p->out()), AllLines());
  }
}

// On a screen smaller than the smallest scale (320 x 240), the window opens
// at the largest size of its shape that the screen takes, which is what the
// line about the --scale that had to come down says; the window's frame too
// stays on the screen.
TEST_F(WindowBounds, OnAScreenSmallerThanScaleOneTheWindowOpensAtTheSizeItSays) {
  for (const bool window_manager : {false, true}) {
    SCOPED_TRACE(window_manager ? "with a window manager" : "without a window manager");
    ASSERT_TRUE(server_.Start(dir_, {.screen = "100x100x24", .window_manager = window_manager, .no_reset = true}))
        << ReadFile(dir_ + "/xvfb.log");
    auto p = Run({"--scale=3"});
    const Window w = FindWindow();
    ASSERT_NE(w, 0u) << p->err();
    ASSERT_TRUE(WaitFor([&] { return !p->err().empty(); })) << State(*p, w);
    const display::Size size = WindowSizeOf(w);
    EXPECT_EQ(p->err(), "plasma-fixed: --scale 3 does not fit the screen: the window opens at (" +
                            std::to_string(size.w) + " x " + std::to_string(size.h) + ")\n")
        << State(*p, w);
    if (!window_manager) {
      EXPECT_EQ(size, (display::Size{100, 75})) << State(*p, w);
    }
    // The shape kept, to the nearest pixel.
    EXPECT_LE(std::abs(size.w * 3 - size.h * 4), 4) << size.w << " x " << size.h;
    const display::Size frame = FrameSizeOf(w);
    EXPECT_LE(frame.w, 100) << frame.w << " x " << frame.h << State(*p, w);
    EXPECT_LE(frame.h, 100) << frame.w << " x " << frame.h << State(*p, w);
    // It stays at that size, and shows the animation: the square of plasma
    // in its top left corner, a third of its width, black beside it.
    Type(w, {XK_Return});
    // (From the screen: a window manager may put a part of the window off it.)
    const auto origin = Origin(w);
    ASSERT_TRUE(origin);
    const auto at = [&](const Image& screen, int x, int y) -> std::optional<display::Argb> {
      x += origin->x;
      y += origin->y;
      if (x < 0 || y < 0 || x >= screen.w || y >= screen.h) return std::nullopt;
      return screen.at(x, y);
    };
    EXPECT_TRUE(WaitFor([&] {
      const auto screen = Grab(DefaultRootWindow(x()));
      if (!screen) return false;
      const auto square = at(*screen, size.w / 6, size.h / 4), beside = at(*screen, size.w * 3 / 4, size.h / 4);
      return square && beside && *square != 0xFF000000u && *beside == 0xFF000000u;
    })) << "no animation at "
        << origin->x << ", " << origin->y << State(*p, w);
    EXPECT_EQ(WindowSizeOf(w), size);
    CloseWindow(w);
    EXPECT_EQ(p->Wait(), 0) << State(*p, w);
  }
}

}  // namespace
}  // namespace pc::window

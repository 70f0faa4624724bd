// The built program in a real window, on a virtual X server of the test's
// own, that another client makes as large as the X server allows: the
// program draws on in bounded memory, and shows the picture as before once
// the window is back to a size that shows it.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <algorithm>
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

// The address sanitizer holds freed memory back and adds its own shadow: the
// memory is measured only without it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMeasuresMemory = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMeasuresMemory = false;
#else
constexpr bool kMeasuresMemory = true;
#endif
#else
constexpr bool kMeasuresMemory = true;
#endif

// The most memory the process has held, in kB (0 when not known).
long PeakKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

class WindowBounds : public WindowEndToEnd {
 protected:
  // The part of the window that is on the screen, as the screen shows it.
  std::optional<Image> GrabOnScreen(Window w) {
    XSync(x(), False);
    int left = 0, top = 0;
    Window child = 0;
    if (!XTranslateCoordinates(x(), w, DefaultRootWindow(x()), 0, 0, &left, &top, &child)) return std::nullopt;
    const display::Size size = WindowSizeOf(w);
    const int screen_w = DisplayWidth(x(), DefaultScreen(x())), screen_h = DisplayHeight(x(), DefaultScreen(x()));
    const int x0 = std::max(left, 0), y0 = std::max(top, 0);
    const int x1 = std::min(left + size.w, screen_w), y1 = std::min(top + size.h, screen_h);
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    const auto whole = Grab(DefaultRootWindow(x()));
    if (!whole) return std::nullopt;
    return whole->Crop({x0, y0, x1 - x0, y1 - y0});
  }
};

bool AllBlack(const Image& img) {
  return std::all_of(img.px.begin(), img.px.end(), [](display::Argb p) { return p == 0xFF000000u; });
}

// As large as X allows (32767 x 32767), with a window manager between and
// without: the picture goes to the middle of the window, no larger than the
// screen, so what the screen shows of the window is black.
TEST_F(WindowBounds, AWindowMadeHugeByAnotherClientIsDrawnAtMostAtTheScreensSize) {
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

    for (const display::Size huge : {display::Size{16000, 12000}, display::Size{32767, 32767}}) {
      SCOPED_TRACE(std::to_string(huge.w) + " x " + std::to_string(huge.h));
      XResizeWindow(x(), w, static_cast<unsigned>(huge.w), static_cast<unsigned>(huge.h));
      XSync(x(), False);
      ASSERT_TRUE(WaitFor([&] { return WindowSizeOf(w) == huge; })) << State(*p, w);
      EXPECT_TRUE(WaitFor([&] {
        const auto shown = GrabOnScreen(w);
        return shown && AllBlack(*shown);
      })) << "the picture is not in the middle of the window"
          << State(*p, w);
      ASSERT_TRUE(p->running()) << State(*p, w);
    }
    if (kMeasuresMemory) {
      EXPECT_LT(PeakKilobytes(p->pid()), kMostKilobytes);
    }

    XResizeWindow(x(), w, 960, 720);
    XSync(x(), False);
    EXPECT_TRUE(WaitFor([&] { return WindowSizeOf(w) == display::Size{960, 720}; })) << State(*p, w);
    EXPECT_TRUE(WaitForFrame(w, 1000, 3, display::Size{4, 3})) << "no frame after the resizes" << State(*p, w);
    Type(w, {XK_Escape});
    EXPECT_EQ(p->Wait(), 0) << State(*p, w);
    EXPECT_EQ(Lines(p->out()), AllLines());
  }
}

}  // namespace
}  // namespace pc::window

// The built program in a real window, on a virtual X server of the test's
// own: the program with its output in files, the window found on the screen,
// its pixels grabbed, keys typed into it and the window manager's close, and
// the frames of plasma-fixed that the window should show.
//
// Include it last: the X library's macros (None, Bool, Status) would clash
// with other headers.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plasma-fixed/plasma_fixed.h"
#include "platform/display/shared/argb_picture.h"
#include "platform/display/shared/geometry.h"
#include "platform/pc/default_palette.h"
#include "tests/support/programs.h"
#include "tests/support/spawn.h"
#include "tests/support/x_server.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace testing_support {

// The built program (plasma-fixed unless told) with --display and its
// arguments, its standard output and error in files in `dir`; `launcher` (a
// tracer, say) runs it when given.
class WindowProgram {
 public:
  WindowProgram(const std::string& dir, const std::string& display, std::vector<std::string> args,
                const std::string& binary = PlasmaFixed().binary, std::vector<std::string> launcher = {});
  ~WindowProgram();
  WindowProgram(const WindowProgram&) = delete;
  WindowProgram& operator=(const WindowProgram&) = delete;
  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  void Signal(int sig) const;
  bool running();
  std::optional<int> code() const { return code_; }
  // Whether a signal ended it, rather than the program itself.
  bool signalled() const { return signalled_; }
  // The exit code, once it has ended.
  std::optional<int> Wait();
  std::string out() const { return ReadFile(out_); }
  std::string err() const { return ReadFile(err_); }

 private:
  std::string out_, err_;
  pid_t pid_ = -1;
  std::optional<int> code_;
  bool signalled_ = false;
};

// The files in `dir` whose names start with `prefix` and end with `suffix`;
// none while there is no such directory.
std::vector<std::string> FilesLike(const std::string& dir, const std::string& prefix, const std::string& suffix);

// The bytes of the files in `dir` whose names start with `prefix`: a
// recording grows in a new file (".<name>.XXXXXX") until it is complete.
std::uintmax_t BytesOf(const std::string& dir, const std::string& prefix);

// A picture grabbed from the X server, 0xAARRGGBB a pixel.
struct Image {
  int w = 0, h = 0;
  std::vector<pc::display::Argb> px;
  pc::display::Argb at(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
  Image Crop(pc::Rect r) const {
    Image out{r.width, r.height, {}};
    for (int y = 0; y < r.height; ++y) {
      for (int x = 0; x < r.width; ++x) out.px.push_back(at(r.left + x, r.top + y));
    }
    return out;
  }
};

// Within a few steps of eight bits per component: the scaler's arithmetic
// may round the last bit.
bool Near(pc::display::Argb a, pc::display::Argb b, int tolerance);

// A virtual X server with a window manager for each test, and plasma-fixed's
// frames to compare the window's pictures with.
class WindowEndToEnd : public testing::Test {
 protected:
  void SetUp() override;

  ::Display* x() { return server_.x(); }
  // A server of 1280 x 1024 with a window manager; one that runs already is
  // ended first, with its window manager.
  bool StartServer() {
    return server_.Start(dir_, {.screen = "1280x1024x24", .window_manager = true, .no_reset = true});
  }
  void StopServer() { server_.Stop(); }

  std::unique_ptr<WindowProgram> Run(std::vector<std::string> args, const std::string& binary = PlasmaFixed().binary,
                                     std::string title = "plasma-fixed", std::vector<std::string> launcher = {});

  // The program's top-level window, once it is on the screen.
  Window FindWindow();
  Window Search(Window w, int depth);
  std::string Title(Window w);
  pc::display::Size WindowSizeOf(Window w);
  // The size of the window with the window manager's frame around it: the
  // child of the root that holds it.
  pc::display::Size FrameSizeOf(Window w);
  // The window's pixels as the X server has them.
  std::optional<Image> Grab(Window w);
  // What the program and its window were doing, for a failure's message.
  std::string State(WindowProgram& p, Window w);
  // A key goes down, or up, where a window manager would send it.
  void Key(Window w, KeySym k, bool down);
  // Keys go where a window manager would send them after a click.
  void Type(Window w, std::vector<KeySym> chord);
  // As a window manager's close button does.
  void CloseWindow(Window w);

  // The colour of pixel (x, y) in the program's k-th frame: the square of
  // plasma in the corner, black elsewhere.
  pc::display::Argb Expected(int k, int x, int y) const;
  // The number of the frame of 1..last that the window shows, sampled at the
  // middle of each emulated pixel; nothing if it shows none of them.
  std::optional<int> ShownFrame(const Image& img, int last, int tolerance) const;
  // Waits until the window shows one of the frames 1..last, in the part of
  // it that the letterbox for the shape leaves (all of it by default).
  std::optional<int> WaitForFrame(Window w, int last, int tolerance,
                                  std::optional<pc::display::Size> shape = std::nullopt);

  // The program's lines, as the catalogue writes them out.
  static const std::vector<std::string>& Intro() { return PlasmaFixed().intro; }
  static std::vector<std::string> AllLines() { return PlasmaFixed().Text(); }

  // The start of the title of the program's window.
  std::string title_ = "plasma-fixed";
  std::string dir_;
  XServer server_;
  plasma_fixed::SineTableType table_{};
  const pc::display::ArgbPalette colours_ = pc::display::ToArgb(pc::DefaultPalette());
};

}  // namespace testing_support

// The built program in a real window, on a virtual X server of the test's
// own: what the window shows, the keys typed into it, and closing it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/default_palette.h"
#include "platform/window/picture.h"
#include "plasma-fixed/plasma_fixed.h"
#include "tests/support/png_reader.h"
#include "tests/support/programs.h"
#include "tests/support/run_program.h"
#include "tests/support/harness.h"
#include "tests/support/headless_run.h"
#include "tests/support/spawn.h"
#include "tests/support/x_server.h"
#include "video/video.h"

// Last: its macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace pc::window {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Starts a process with its output in files, in the directory of its output
// (the program's hot-key screenshots and recordings go beside it); close_fd
// is not passed on.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& out,
            const std::string& err, int close_fd = -1) {
  testing_support::Launch launch;
  launch.argv = args;
  launch.env = env;
  launch.out_path = out;
  launch.err_path = err;
  launch.dir = out.substr(0, out.rfind('/'));
  if (close_fd >= 0) launch.close_fds.push_back(close_fd);
  try {
    return testing_support::Spawn(launch);
  } catch (const std::runtime_error&) {
    return -1;
  }
}

using testing_support::Environment;
using testing_support::FindTool;
using testing_support::ReadFile;
using testing_support::WaitFor;
using testing_support::XServer;
// Under AddressSanitizer, what the program's leak check needs with a window:
// the blocks that the D-Bus library keeps are suppressed by name, and the
// GL driver that the X library loads is kept loaded to the end (put in
// first, after the sanitizer's runtime), so that the blocks it still holds
// are seen as held rather than as leaks of a library that is gone.
#ifdef __SANITIZE_ADDRESS__
// The path of a loaded library of this process whose file name starts with
// `name`, or "".
std::string LoadedLibrary(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    const auto slash = line.rfind('/');
    if (slash != std::string::npos && line.compare(slash + 1, name.size(), name) == 0) {
      return line.substr(line.find('/'));
    }
  }
  return "";
}

void AddLeakCheckSettings(std::vector<std::string>& env) {
  std::string lsan = "LSAN_OPTIONS=print_suppressions=0:suppressions=" PLASMA_LEAK_SUPPRESSIONS;
  for (auto& e : env) {
    if (e.starts_with("LSAN_OPTIONS=")) {
      lsan += ":" + e.substr(std::string_view("LSAN_OPTIONS=").size());
      e.clear();
    }
  }
  std::erase(env, std::string());
  env.push_back(lsan);
  const std::string runtime = LoadedLibrary("libasan.so");
  for (const char* driver : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/aarch64-linux-gnu/dri/swrast_dri.so",
                             "/usr/lib64/dri/swrast_dri.so", "/usr/lib/dri/swrast_dri.so"}) {
    if (!runtime.empty() && access(driver, R_OK) == 0) {
      env.push_back("LD_PRELOAD=" + runtime + " " + driver);
      break;
    }
  }
}
#else
void AddLeakCheckSettings(std::vector<std::string>&) {}
#endif

// The built program; `launcher` (a tracer, say) runs it when given.
class Program {
 public:
  Program(const std::string& dir, const std::string& display, std::vector<std::string> args,
          const char* binary = PLASMA_FIXED_BIN, std::vector<std::string> launcher = {})
      : out_(dir + "/out.txt"), err_(dir + "/err.txt") {
    args.insert(args.begin(), binary);
    // The hot keys' captures go under folders of the test's own.
    auto env = Environment(display, {"XDG_PICTURES_DIR=", "XDG_VIDEOS_DIR="});
    env.push_back("XDG_PICTURES_DIR=" + dir + "/Pictures");
    env.push_back("XDG_VIDEOS_DIR=" + dir + "/Videos");
    if (launcher.empty()) {
      AddLeakCheckSettings(env);
    } else {
      args.insert(args.begin(), launcher.begin(), launcher.end());
      // A traced process cannot have its leaks checked.
      std::string asan = "ASAN_OPTIONS=detect_leaks=0";
      for (auto& e : env) {
        if (e.starts_with("ASAN_OPTIONS=")) asan = std::exchange(e, "") + ":detect_leaks=0";
      }
      std::erase(env, std::string());
      env.push_back(asan);
    }
    pid_ = Spawn(args, env, out_, err_);
  }
  ~Program() {
    if (running()) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }
  void Signal(int sig) const { kill(pid_, sig); }
  bool running() {
    if (pid_ <= 0 || code_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    signalled_ = WIFSIGNALED(status);
    code_ = testing_support::ExitCode(status);
    return false;
  }
  std::optional<int> code() const { return code_; }
  // Whether a signal ended it, rather than the program itself.
  bool signalled() const { return signalled_; }
  // The exit code, once it has ended.
  std::optional<int> Wait() {
    WaitFor([this] { return !running(); });
    return code_;
  }
  std::string out() const { return ReadFile(out_); }
  std::string err() const { return ReadFile(err_); }

 private:
  std::string out_, err_;
  pid_t pid_ = -1;
  std::optional<int> code_;
  bool signalled_ = false;
};

struct Image {
  int w = 0, h = 0;
  std::vector<Argb> px;
  Argb at(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
  Image Crop(Rect r) const {
    Image out{r.width, r.height, {}};
    for (int y = 0; y < r.height; ++y) {
      for (int x = 0; x < r.width; ++x) out.px.push_back(at(r.left + x, r.top + y));
    }
    return out;
  }
};

// Within a few steps of eight bits per component: the scaler's arithmetic
// may round the last bit.
bool Near(Argb a, Argb b, int tolerance) {
  for (int shift : {0, 8, 16}) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

class WindowEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing_support::TempDir();
    if (FindTool("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(StartServer()) << "the virtual X server did not start: " << ReadFile(dir_ + "/xvfb.log");
    InitVideo();
    table_ = plasma_fixed::BuildSineTable();
  }

  ::Display* x() { return server_.x(); }
  // A server of 1280 x 1024 with a window manager; one that runs already is
  // ended first, with its window manager.
  bool StartServer() { return server_.Start(dir_, {.screen = "1280x1024x24", .window_manager = true, .no_reset = true}); }
  void StopServer() { server_.Stop(); }

  std::unique_ptr<Program> Run(std::vector<std::string> args, const char* binary = PLASMA_FIXED_BIN,
                               std::string title = "plasma-fixed", std::vector<std::string> launcher = {}) {
    args.insert(args.begin(), "--display=window");
    auto p = std::make_unique<Program>(dir_, server_.name(), std::move(args), binary, std::move(launcher));
    EXPECT_TRUE(p->started());
    title_ = std::move(title);
    return p;
  }

  // The program's top-level window, once it is on the screen.
  Window FindWindow() {
    Window found = 0;
    WaitFor([&] {
      found = Search(DefaultRootWindow(x()), 0);
      return found != 0;
    });
    return found;
  }

  Window Search(Window w, int depth) {
    char* name = nullptr;
    if (XFetchName(x(), w, &name) && name) {
      const bool ours = std::string_view(name).starts_with(title_);
      XFree(name);
      XWindowAttributes a;
      if (ours && XGetWindowAttributes(x(), w, &a) && a.map_state == IsViewable) return w;
    }
    if (depth > 2) return 0;
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    Window result = 0;
    if (XQueryTree(x(), w, &root, &parent, &children, &n)) {
      for (unsigned i = 0; i < n && !result; ++i) result = Search(children[i], depth + 1);
      if (children) XFree(children);
    }
    return result;
  }

  std::string Title(Window w) {
    char* name = nullptr;
    std::string title;
    if (XFetchName(x(), w, &name) && name) {
      title = name;
      XFree(name);
    }
    return title;
  }

  Size WindowSizeOf(Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(x(), w, &a)) return {};
    return {a.width, a.height};
  }

  // The size of the window with the window manager's frame around it: the
  // child of the root that holds it.
  Size FrameSizeOf(Window w) {
    for (;;) {
      Window root = 0, parent = 0, *children = nullptr;
      unsigned n = 0;
      if (!XQueryTree(x(), w, &root, &parent, &children, &n)) return {};
      if (children) XFree(children);
      if (parent == root || parent == 0) return WindowSizeOf(w);
      w = parent;
    }
  }

  // The window's pixels as the X server has them.
  std::optional<Image> Grab(Window w) {
    XSync(x(), False);
    const Size size = WindowSizeOf(w);
    if (size.w <= 0) return std::nullopt;
    XImage* image = XGetImage(x(), w, 0, 0, static_cast<unsigned>(size.w), static_cast<unsigned>(size.h), AllPlanes,
                              ZPixmap);
    if (!image) return std::nullopt;
    Image out{size.w, size.h, {}};
    out.px.resize(static_cast<std::size_t>(size.w) * size.h);
    for (int y = 0; y < size.h; ++y) {
      for (int xx = 0; xx < size.w; ++xx) {
        const unsigned long p = XGetPixel(image, xx, y);
        auto component = [p](unsigned long mask) {
          unsigned long v = p & mask;
          while (mask && !(mask & 1)) {
            mask >>= 1;
            v >>= 1;
          }
          return static_cast<Argb>(v & 0xFF);
        };
        out.px[static_cast<std::size_t>(y) * size.w + xx] = 0xFF000000u | component(image->red_mask) << 16 |
                                                             component(image->green_mask) << 8 |
                                                             component(image->blue_mask);
      }
    }
    XDestroyImage(image);
    return out;
  }

  // What the program and its window were doing, for a failure's message.
  std::string State(Program& p, Window w) {
    std::ostringstream s;
    s << "\n--- program: ";
    if (p.running()) {
      s << "running";
    } else if (p.code()) {
      s << "ended with code " << *p.code();
    } else {
      s << "not started";
    }
    const auto lines = testing_support::Lines(p.out());
    s << "\n--- standard output, " << lines.size() << " lines:\n" << p.out();
    s << "\n--- standard error:\n" << p.err();
    s << "\n--- window 0x" << std::hex << w << std::dec << ": ";
    XWindowAttributes a;
    if (w == 0 || !XGetWindowAttributes(x(), w, &a)) {
      s << "gone";
    } else {
      s << "title '" << Title(w) << "', " << a.width << "x" << a.height << ", "
        << (a.map_state == IsViewable ? "viewable" : a.map_state == IsUnmapped ? "unmapped" : "unviewable");
    }
    if (const Window now = Search(DefaultRootWindow(x()), 0); now != w) {
      s << "; the program's window on the screen now: 0x" << std::hex << now << std::dec;
    }
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x(), &focus, &revert);
    s << "; keyboard focus: ";
    if (focus == w) {
      s << "the window";
    } else if (focus == PointerRoot) {
      s << "pointer root";
    } else {
      s << "0x" << std::hex << focus << std::dec;
    }
    if (const auto img = Grab(w)) {
      const std::set<Argb> colours(img->px.begin(), img->px.end());
      s << "; picture: " << colours.size() << " colours, top left 0x" << std::hex << img->at(0, 0) << std::dec;
    }
    s << "\n--- window manager: " << (server_.has_wm() ? "running" : "none") << ", its errors:\n"
      << ReadFile(dir_ + "/wm.log") << "\n";
    return s.str();
  }

  // A key goes down, or up, where a window manager would send it.
  void Key(Window w, KeySym k, bool down) {
    XSetInputFocus(x(), w, RevertToPointerRoot, CurrentTime);
    XTestFakeKeyEvent(x(), XKeysymToKeycode(x(), k), down ? True : False, CurrentTime);
    XSync(x(), False);
  }

  // Keys go where a window manager would send them after a click.
  void Type(Window w, std::vector<KeySym> chord) {
    XSetInputFocus(x(), w, RevertToPointerRoot, CurrentTime);
    for (KeySym k : chord) XTestFakeKeyEvent(x(), XKeysymToKeycode(x(), k), True, CurrentTime);
    for (auto k = chord.rbegin(); k != chord.rend(); ++k) {
      XTestFakeKeyEvent(x(), XKeysymToKeycode(x(), *k), False, CurrentTime);
    }
    XSync(x(), False);
  }

  // As a window manager's close button does.
  void CloseWindow(Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(x(), "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(x(), "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(x(), w, False, NoEventMask, &e);
    XSync(x(), False);
  }

  // The colour of pixel (x, y) in the program's k-th frame: the square of
  // plasma in the corner, black elsewhere.
  Argb Expected(int k, int x, int y) const {
    const std::uint8_t c = x <= 100 && y <= 100
                               ? plasma_fixed::PixelColour(table_, static_cast<std::int16_t>(k),
                                                           static_cast<std::int16_t>(x), static_cast<std::int16_t>(y))
                               : 0;
    return colours_[c];
  }

  // The number of the frame of 1..last that the window shows, sampled at the
  // middle of each emulated pixel; nothing if it shows none of them.
  std::optional<int> ShownFrame(const Image& img, int last, int tolerance) const {
    for (int k = 1; k <= last; ++k) {
      bool all = true;
      for (int sy = 0; sy < kScreenHeight && all; ++sy) {
        const int y = (2 * sy + 1) * img.h / (2 * kScreenHeight);
        for (int sx = 0; sx < kScreenWidth && all; ++sx) {
          const int xx = (2 * sx + 1) * img.w / (2 * kScreenWidth);
          all = Near(img.at(xx, y), Expected(k, sx, sy), tolerance);
        }
      }
      if (all) return k;
    }
    return std::nullopt;
  }

  // Waits until the window shows one of the frames 1..last, in the part of
  // it that the letterbox for the shape leaves (all of it by default).
  std::optional<int> WaitForFrame(Window w, int last, int tolerance, std::optional<Size> shape = std::nullopt) {
    std::optional<int> shown;
    WaitFor([&] {
      auto img = Grab(w);
      if (!img) return false;
      if (shape) {
        const Rect box = Letterbox({img->w, img->h}, *shape);
        // The bars are black.
        if (box.left > 0 && (img->at(box.left / 2, img->h / 2) != 0xFF000000u ||
                             img->at(box.left + box.width + box.left / 2, img->h / 2) != 0xFF000000u)) {
          return false;
        }
        *img = img->Crop(box);
      }
      shown = ShownFrame(*img, last, tolerance);
      return shown.has_value();
    });
    return shown;
  }

  // The program's lines, as the catalogue writes them out.
  static const std::vector<std::string>& Intro() { return testing_support::PlasmaFixed().intro; }
  static std::vector<std::string> AllLines() { return testing_support::PlasmaFixed().Text(); }

  // The start of the title of the program's window.
  std::string title_ = "plasma-fixed";
  std::string dir_;
  XServer server_;
  plasma_fixed::SineTableType table_{};
  const ArgbPalette colours_ = ToArgb(DefaultPalette());
};

TEST_F(WindowEndToEnd, SquarePixelsShowTheTextAndEachFrameExactly) {
  auto p = Run({"--aspect=square", "--scale=2", "--fps=5", "--frames=10"});
  const Window w = FindWindow();
  ASSERT_NE(w, 0u) << p->err();
  EXPECT_EQ(WindowSizeOf(w), (Size{640, 400}));

  // The prompt, cell for cell in the console font, the cursor in either phase.
  TextScreen screen;
  screen.Clear();
  for (const auto& line : Intro()) screen.WriteLine(line);
  std::vector<Argb> on(640 * 400), off(640 * 400);
  DrawText(screen, 8, {screen.row, screen.column, true}, on);
  DrawText(screen, 8, {screen.row, screen.column, false}, off);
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
  EXPECT_EQ(WindowSizeOf(w), (Size{960, 720}));
  ASSERT_TRUE(WaitFor([&] { return testing_support::Lines(p->out()).size() == Intro().size(); })) << State(*p, w);

  Type(w, {XK_Return});
  // Each emulated pixel is three window pixels wide and 3.6 tall.
  EXPECT_TRUE(WaitForFrame(w, 1000, 3)) << "no frame of the animation showed" << State(*p, w);
  // Made wider, the window shows the same 4:3 picture between bars.
  XResizeWindow(x(), w, 1100, 500);
  EXPECT_TRUE(WaitFor([&] { return WindowSizeOf(w) == Size{1100, 500}; }));
  EXPECT_TRUE(WaitForFrame(w, 1000, 3, Size{4, 3})) << "no frame in the letterbox" << State(*p, w);
  std::string title;
  EXPECT_TRUE(WaitFor([&] {
    title = Title(w);
    return title.starts_with("plasma-fixed - ") && title.ends_with(" fps") && title != "plasma-fixed - 0 fps";
  })) << title << State(*p, w);

  Type(w, {XK_Escape});
  EXPECT_EQ(p->Wait(), 0) << State(*p, w);
  EXPECT_EQ(testing_support::Lines(p->out()), AllLines());
}

TEST_F(WindowEndToEnd, ClosingTheWindowEndsTheProgramAsAKeyWould) {
  for (bool animating : {false, true}) {
    SCOPED_TRACE(animating ? "while animating" : "at the prompt");
    auto p = Run({"--aspect=square", "--scale=1"});
    const Window w = FindWindow();
    ASSERT_NE(w, 0u) << p->err();
    ASSERT_TRUE(WaitFor([&] { return testing_support::Lines(p->out()).size() == Intro().size(); })) << State(*p, w);
    if (animating) {
      Type(w, {XK_space});
      ASSERT_TRUE(WaitForFrame(w, 30000, 0)) << "no frame of the animation showed" << State(*p, w);
    }
    CloseWindow(w);
    EXPECT_EQ(p->Wait(), 0) << State(*p, w);
    EXPECT_EQ(testing_support::Lines(p->out()), AllLines());
  }
}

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
      EXPECT_TRUE(WaitFor([&] { return WindowSizeOf(w) == Size{1280, 1024}; })) << "not full screen" << State(*p, w);
    }
    Type(w, chord);
    if (server_.has_wm()) {
      EXPECT_TRUE(WaitFor([&] { return WindowSizeOf(w) == Size{640, 400}; })) << "not back from full screen" << State(*p, w);
    }
  }
  Type(w, {XK_Control_L, XK_F5});
  Type(w, {XK_Control_L, XK_F6});

  Type(w, {XK_space});
  EXPECT_TRUE(WaitForFrame(w, 30000, 0)) << "the program did not animate" << State(*p, w);
  EXPECT_TRUE(p->running()) << State(*p, w);
  Type(w, {XK_Escape});
  EXPECT_EQ(p->Wait(), 0) << State(*p, w);
  EXPECT_EQ(testing_support::Lines(p->out()), AllLines());
}

// The files in the program's directory whose names start with `prefix` and
// end with `suffix`; none while there is no such directory.
std::vector<std::string> FilesLike(const std::string& dir, const std::string& prefix, const std::string& suffix) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix) && name.ends_with(suffix)) found.push_back(entry.path().string());
  }
  return found;
}

TEST_F(WindowEndToEnd, SignalsEndTheProgramAndTheWindow) {
  for (bool animating : {false, true}) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(animating ? "while animating" : "at the prompt") + ", signal " + std::to_string(sig));
      auto p = Run({"--aspect=square", "--scale=1"});
      const Window w = FindWindow();
      ASSERT_NE(w, 0u) << p->err();
      ASSERT_TRUE(WaitFor([&] { return testing_support::Lines(p->out()).size() == Intro().size(); }))
          << State(*p, w);
      if (animating) {
        Type(w, {XK_space});
        ASSERT_TRUE(WaitForFrame(w, 30000, 0)) << "no frame of the animation showed" << State(*p, w);
      }
      p->Signal(sig);
      EXPECT_EQ(p->Wait(), 128 + sig) << State(*p, w);
      EXPECT_EQ(testing_support::Lines(p->out()), Intro());  // no closing lines after a signal
    }
  }
}

// The bytes of the files in `dir` whose names start with `prefix`: a
// recording grows in a new file (".<name>.XXXXXX") until it is complete.
std::uintmax_t BytesOf(const std::string& dir, const std::string& prefix) {
  std::uintmax_t bytes = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const auto n = entry.file_size(ec);
    if (!ec && entry.path().filename().string().starts_with(prefix)) bytes += n;
  }
  return bytes;
}

// strace delivers the signal as the program's thread starts the display's
// thread, which then opens the window: the host acts on it at its first look,
// with its own exit code, rather than the signal ending the process.
TEST_F(WindowEndToEnd, ASignalWhileTheWindowOpensEndsTheRunThroughTheHost) {
  const std::string strace = FindTool("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  const struct {
    const char* name;
    int sig;
  } cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = Run({"--scale=1"}, PLASMA_FIXED_BIN, "plasma-fixed", {strace, "-qq", "-o", "/dev/null", "-e", "trace=clone3,clone", "-e",
                                 std::string("inject=clone3,clone:signal=") + c.name + ":when=1"});
    EXPECT_EQ(p->Wait(), 128 + c.sig) << State(*p, 0);
    EXPECT_FALSE(p->signalled()) << "ended by the signal itself, not by the host";
    EXPECT_EQ(p->out(), "");
  }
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
  const auto riff = static_cast<std::size_t>(static_cast<unsigned char>(webp[4]) |
                                             static_cast<unsigned char>(webp[5]) << 8 |
                                             static_cast<unsigned char>(webp[6]) << 16 |
                                             static_cast<std::size_t>(static_cast<unsigned char>(webp[7])) << 24);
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

// The picture of frame k exactly as plasma-fixed draws it, by colour index.
bool IsFrame(const testing_support::IndexedPng& png, const plasma_fixed::SineTableType& table, int k) {
  if (png.width != kScreenWidth || png.height != kScreenHeight) return false;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const std::uint8_t want = x <= 100 && y <= 100 ? plasma_fixed::PixelColour(table, static_cast<std::int16_t>(k),
                                                                                   static_cast<std::int16_t>(x),
                                                                                   static_cast<std::int16_t>(y))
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
  ASSERT_TRUE(WaitFor([&] { return testing_support::Lines(p->out()).size() == Intro().size(); })) << State(*p, w);
  Type(w, {XK_space});
  ASSERT_TRUE(WaitForFrame(w, 30000, 0)) << "no frame of the animation showed" << State(*p, w);

  Type(w, {XK_Pause});
  ASSERT_TRUE(WaitFor([&] { return Title(w).find("paused") != std::string::npos; })) << State(*p, w);
  // The notice is over the picture for a moment: no frame shows whole.
  EXPECT_TRUE(WaitFor([&] {
    const auto noticed = Grab(w);
    return noticed && !ShownFrame(*noticed, 30000, 0);
  }, 1s)) << "no notice over the picture";
  // A screenshot meanwhile has the frame, not the notice.
  Type(w, {XK_Control_L, XK_F5});
  std::vector<std::string> shots;
  ASSERT_TRUE(WaitFor([&] { return !(shots = FilesLike(pictures, "plasma-fixed-", ".png")).empty(); })) << State(*p, w);
  std::optional<testing_support::IndexedPng> shot;
  ASSERT_TRUE(WaitFor([&] { return (shot = testing_support::ReadIndexedPng(shots[0])).has_value(); }));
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
    const int before = *ShownFrame(*Grab(w), 30000, 0);
    for (int i = 0; i < steps; ++i) {
      Type(w, {XK_Control_L, XK_F8});
      std::this_thread::sleep_for(100ms);  // a press right after a release would be a repeat
    }
    std::this_thread::sleep_for(1500ms);
    const auto after = Grab(w);
    ASSERT_TRUE(after);
    EXPECT_EQ(ShownFrame(*after, 30000, 0), before + steps) << State(*p, w);
  }

  // Ctrl+F7 as well as Pause: the animation goes on.
  Type(w, {XK_Control_L, XK_F7});
  EXPECT_TRUE(WaitFor([&] { return Title(w).find("paused") == std::string::npos; })) << State(*p, w);
  std::set<std::vector<Argb>> moving;
  for (const auto end = Clock::now() + 1s; Clock::now() < end;) {
    if (auto img = Grab(w)) moving.insert(std::move(img->px));
  }
  EXPECT_GE(moving.size(), 10u) << State(*p, w);
  Type(w, {XK_Escape});
  EXPECT_EQ(p->Wait(), 0) << State(*p, w);
  EXPECT_EQ(testing_support::Lines(p->out()), AllLines());
}

// The measured rate in the title follows the speed keys; restart shows the
// introduction again, and the program goes on from its first frame.
TEST_F(WindowEndToEnd, SpeedKeysChangeTheRateAndRestartBeginsAgain) {
  auto p = Run({"--aspect=square", "--scale=1"});
  const Window w = FindWindow();
  ASSERT_NE(w, 0u) << p->err();
  ASSERT_TRUE(WaitFor([&] { return testing_support::Lines(p->out()).size() == Intro().size(); })) << State(*p, w);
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
  Type(w, {XK_Control_L, XK_F2});  // 70 down to 35
  std::this_thread::sleep_for(100ms);  // a press right after a release would be a repeat
  Type(w, {XK_Control_L, XK_F2});  // and to 17
  const int slow = rate_with("17 frames a second");
  EXPECT_GE(slow, 15) << Title(w) << State(*p, w);
  EXPECT_LE(slow, 18) << State(*p, w);
  Type(w, {XK_Control_L, XK_F3});  // up to 35
  Type(w, {XK_Control_L, XK_F4});  // back to 70
  EXPECT_TRUE(WaitFor([&] {
    const std::string title = Title(w);
    return title.ends_with(" fps") && std::atoi(title.c_str() + title.rfind(" - ") + 3) >= 60;
  }, 10s)) << State(*p, w);

  Type(w, {XK_Control_L, XK_F9});
  ASSERT_TRUE(WaitFor([&] { return testing_support::Lines(p->out()).size() == 2 * Intro().size(); })) << State(*p, w);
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
  EXPECT_EQ(testing_support::Lines(p->out()), twice);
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
      const auto riff = static_cast<std::size_t>(static_cast<unsigned char>(bytes[4]) |
                                                 static_cast<unsigned char>(bytes[5]) << 8 |
                                                 static_cast<unsigned char>(bytes[6]) << 16 |
                                                 static_cast<std::size_t>(static_cast<unsigned char>(bytes[7])) << 24);
      EXPECT_EQ(riff + 8, bytes.size());
    }
    EXPECT_EQ(BytesOf(dir_, "." + name), 0u);
  }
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
  std::set<std::vector<Argb>> pictures;
  for (const auto end = Clock::now() + 1s; Clock::now() < end;) {
    if (auto img = Grab(w)) pictures.insert(std::move(img->px));
  }
  EXPECT_GE(pictures.size(), 12u) << State(*p, w);
  Type(w, {XK_Escape});
  EXPECT_EQ(p->Wait(), 0) << State(*p, w);
}

// The display goes away under the program, with the animation running and a
// screenshot and a recording asked for: another client has the server close
// the program's connection (as `xdotool windowkill` does), or the server
// ends. The program ends as it does when its window is closed: its closing
// lines, a complete recording, the last frame in the screenshot, and one
// line on standard error that says why.
TEST_F(WindowEndToEnd, LosingTheDisplayEndsTheProgramAsAClosedWindow) {
  for (bool server_ends : {false, true}) {
    SCOPED_TRACE(server_ends ? "the server ends" : "the connection is killed");
    if (server_ends) {
      // A server of its own for this case: the one of the first case goes,
      // with its window manager, before the new one starts.
      ASSERT_TRUE(StartServer()) << "the virtual X server did not start again";
    }
    const std::string gif = dir_ + "/lost.gif", png = dir_ + "/lost.png";
    std::filesystem::remove(gif);
    std::filesystem::remove(png);
    auto p = Run({"--aspect=square", "--scale=1", "--record", gif, "--screenshot", png});
    const Window w = FindWindow();
    ASSERT_NE(w, 0u) << p->err();
    ASSERT_TRUE(WaitFor([&] { return testing_support::Lines(p->out()).size() == Intro().size(); })) << State(*p, w);
    Type(w, {XK_space});
    ASSERT_TRUE(WaitForFrame(w, 30000, 0)) << "no frame of the animation showed" << State(*p, w);
    if (server_ends) {
      StopServer();
    } else {
      XKillClient(x(), w);
      XSync(x(), False);
    }
    EXPECT_EQ(p->Wait(), 0) << p->err();
    EXPECT_FALSE(p->signalled());
    EXPECT_EQ(testing_support::Lines(p->out()), AllLines());
    EXPECT_EQ(p->err(), "plasma-fixed: recording to '" + gif +
                            "' until the program ends or is interrupted (--frames N stops it after N frames)\n"
                            "plasma-fixed: the connection to the display was lost\n");
    EXPECT_TRUE(ReadFile(gif).ends_with(";")) << "the recording has no trailer";
    const auto shot = testing_support::ReadIndexedPng(png);
    ASSERT_TRUE(shot.has_value()) << "no screenshot";
    EXPECT_EQ(shot->width, 320);
  }
}

// Another client destroys the program's window: the program is not left
// running with nothing to show it, it ends as when the window is closed.
TEST_F(WindowEndToEnd, AWindowDestroyedByAnotherClientCountsAsClosed) {
  for (bool animating : {false, true}) {
    SCOPED_TRACE(animating ? "while animating" : "at the prompt");
    auto p = Run({"--aspect=square", "--scale=1"});
    const Window w = FindWindow();
    ASSERT_NE(w, 0u) << p->err();
    ASSERT_TRUE(WaitFor([&] { return testing_support::Lines(p->out()).size() == Intro().size(); })) << State(*p, w);
    if (animating) {
      Type(w, {XK_space});
      ASSERT_TRUE(WaitForFrame(w, 30000, 0)) << "no frame of the animation showed" << State(*p, w);
    }
    XDestroyWindow(x(), w);
    XSync(x(), False);
    EXPECT_EQ(p->Wait(), 0) << State(*p, 0);
    EXPECT_EQ(testing_support::Lines(p->out()), AllLines());
    EXPECT_EQ(p->err(), "");
  }
}

TEST(WindowWithoutDisplay, SaysSoAndEndsWithCode2) {
  const std::string dir = testing_support::TempDir();
  Program p(dir, "", {"--display=window"});
  ASSERT_TRUE(p.started());
  EXPECT_EQ(p.Wait(), 2);
  EXPECT_EQ(p.out(), "");
  EXPECT_NE(p.err().find("plasma-fixed: cannot open a window: "), std::string::npos) << p.err();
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
  const auto windowed = testing_support::ReadIndexedPng(shot);
  ASSERT_TRUE(windowed) << State(*p, w);
  const auto headless = testing_support::RunHeadless(PLASMA_PALETTE_BIN, {"--frames", "8"});
  ASSERT_TRUE(headless.png) << headless.run.err;
  EXPECT_TRUE(windowed->pixels == headless.png->pixels) << "the eighth frame differs";
  EXPECT_TRUE(windowed->palette == headless.png->palette) << "the palette differs";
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
    const auto said = [](Size size) {
      return "plasma-fixed: --scale 16 does not fit the screen: the window opens at scale " +
             std::to_string(size.w / 320) + " (" + std::to_string(size.w) + " x " + std::to_string(size.h) + ")\n";
    };
    if (c.reduced) {
      EXPECT_TRUE(WaitFor([&] { return p->err() == said(WindowSizeOf(w)); })) << p->err() << State(*p, w);
    } else {
      EXPECT_EQ(WindowSizeOf(w), (Size{640, 480}));
    }
    const Size size = WindowSizeOf(w);
    EXPECT_LE(size.w, 1280) << State(*p, w);
    EXPECT_LE(size.h, 1024) << State(*p, w);
    EXPECT_EQ(size.w * 3, size.h * 4) << size.w << " x " << size.h;
    // The title bar too stays on the screen.
    const Size frame = FrameSizeOf(w);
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

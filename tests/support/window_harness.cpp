/*
 * Runs a program in a window on a virtual X server and compares the window's pixels with frames
 * computed in the test itself. SetUp starts the server and builds the sine table, which the later
 * steps need. Run then launches the program and sets the title that Search looks for, FindWindow
 * polls until that window is viewable, and Grab copies its pixels for ShownFrame to match against
 * Expected. The X calls share the one connection of server_, while WindowProgram keeps the child's
 * process id and, once it has ended, its exit code.
 */
#include "tests/support/window_harness.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

#include "tests/support/harness.h"
#include "tests/support/run_program.h"
#include "tests/support/spawn.h"
#include "video/video.h"

// Last: its macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace testing_support {

using pc::Rect;
using pc::display::Argb;
using pc::display::Size;

namespace {

// Starts a process with its output in files, in the directory of its output
// (the program's hot-key screenshots and recordings go beside it); close_fd
// is not passed on.
pid_t SpawnToFiles(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& out,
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
    // A failed launch becomes a process id of -1, for which started() and running() are both
    // false.
    return -1;
  }
}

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
    // The columns before the path hold no slash, so the last slash on the line precedes the file
    // name and the first one begins the whole path.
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
      // Entries are only emptied here and erased after the loop, because erasing inside it would
      // invalidate the loop's iterators.
      e.clear();
    }
  }
  std::erase(env, std::string());
  env.push_back(lsan);
  const std::string runtime = LoadedLibrary("libasan.so");
  for (const char* driver :
       {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/aarch64-linux-gnu/dri/swrast_dri.so",
        "/usr/lib64/dri/swrast_dri.so", "/usr/lib/dri/swrast_dri.so"}) {
    // The runtime has to come first in LD_PRELOAD, or AddressSanitizer refuses to start the
    // program. When the runtime is not loaded as a shared library, nothing is preloaded; otherwise
    // the first readable driver is taken.
    if (!runtime.empty() && access(driver, R_OK) == 0) {
      env.push_back("LD_PRELOAD=" + runtime + " " + driver);
      break;
    }
  }
}
#else
void AddLeakCheckSettings(std::vector<std::string>&) {}
#endif

}  // namespace

std::vector<std::string> FilesLike(const std::string& dir, const std::string& prefix, const std::string& suffix) {
  std::vector<std::string> found;
  std::error_code ec;
  // With an error code, a directory that cannot be opened gives an empty range instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix) && name.ends_with(suffix)) found.push_back(entry.path().string());
  }
  return found;
}

std::uintmax_t BytesOf(const std::string& dir, const std::string& prefix) {
  std::uintmax_t bytes = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const auto n = entry.file_size(ec);
    // A file may be renamed or removed between its listing and this size query. The query then
    // sets ec and returns the largest value of its type, which must not be added to the sum.
    if (!ec && entry.path().filename().string().starts_with(prefix)) bytes += n;
  }
  return bytes;
}

WindowProgram::WindowProgram(const std::string& dir, const std::string& display, std::vector<std::string> args,
                             const std::string& binary, std::vector<std::string> launcher)
    : out_(dir + "/out.txt"), err_(dir + "/err.txt") {
  args.insert(args.begin(), binary);
  // The hot keys' captures go under folders of the test's own.
  auto env = Environment(display, {"XDG_PICTURES_DIR=", "XDG_VIDEOS_DIR="});
  env.push_back("XDG_PICTURES_DIR=" + dir + "/Pictures");
  env.push_back("XDG_VIDEOS_DIR=" + dir + "/Videos");
  if (launcher.empty()) {
    AddLeakCheckSettings(env);
  } else {
    // The launcher goes in front of the binary, so the command reads launcher, binary, arguments.
    args.insert(args.begin(), launcher.begin(), launcher.end());
    // A traced process cannot have its leaks checked.
    std::string asan = "ASAN_OPTIONS=detect_leaks=0";
    for (auto& e : env) {
      // Options already present are kept and the new one is put last, since a later setting wins:
      // "ASAN_OPTIONS=a=1" becomes "ASAN_OPTIONS=a=1:detect_leaks=0". The exchange leaves an empty
      // entry, which is erased below.
      if (e.starts_with("ASAN_OPTIONS=")) asan = std::exchange(e, "") + ":detect_leaks=0";
    }
    std::erase(env, std::string());
    env.push_back(asan);
  }
  pid_ = SpawnToFiles(args, env, out_, err_);
}

WindowProgram::~WindowProgram() {
  // The running() call reaps a child that has already ended, so the signal goes only to one not
  // yet waited for, whose process id cannot have been reused. The blocking wait then leaves no
  // zombie behind.
  if (running()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void WindowProgram::Signal(int sig) const { kill(pid_, sig); }

bool WindowProgram::running() {
  // Once code_ is set the child has been reaped and its process id may belong to another process,
  // so it is not waited for again.
  if (pid_ <= 0 || code_) return false;
  int status = 0;
  // WNOHANG makes this a poll: the result is 0 while the child still runs, and its process id just
  // once, when it has ended. That one status has to be stored here.
  if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
  signalled_ = WIFSIGNALED(status);
  code_ = ExitCode(status);
  return false;
}

std::optional<int> WindowProgram::Wait() {
  // The polling itself fills code_, as a side effect of running(). The result stays empty if the
  // program never started or has not ended when WaitFor returns.
  WaitFor([this] { return !running(); });
  return code_;
}

// Within a few steps of eight bits per component: the scaler's arithmetic
// may round the last bit.
bool Near(Argb a, Argb b, int tolerance) {
  for (int shift : {0, 8, 16}) {
    // The components are made signed first, as an unsigned difference would wrap. With a tolerance
    // of 2, 0x80 and 0x82 match but 0x80 and 0x83 do not; the alpha byte is not compared.
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

void WindowEndToEnd::SetUp() {
  dir_ = TempDir();
  // The skip returns from SetUp, so no server is started and the test's body does not run.
  if (FindTool("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_TRUE(StartServer()) << "the virtual X server did not start: " << ReadFile(dir_ + "/xvfb.log");
  InitVideo();
  table_ = plasma_fixed::BuildSineTable();
}

std::unique_ptr<WindowProgram> WindowEndToEnd::Run(std::vector<std::string> args, const std::string& binary,
                                                   std::string title, std::vector<std::string> launcher) {
  args.insert(args.begin(), "--display=window");
  auto p = std::make_unique<WindowProgram>(dir_, server_.name(), std::move(args), binary, std::move(launcher));
  // A failed start is recorded without leaving the function, so the caller still gets an object
  // and can print its State.
  EXPECT_TRUE(p->started());
  title_ = std::move(title);
  return p;
}

Window WindowEndToEnd::FindWindow() {
  Window found = 0;
  WaitFor([&] {
    found = Search(DefaultRootWindow(x()), 0);
    return found != 0;
  });
  return found;
}

// Searches depth first and returns the first viewable window whose name starts with title_, or 0.
// A window with the right name that is not yet viewable does not count, so FindWindow keeps
// polling until it is mapped.
Window WindowEndToEnd::Search(Window w, int depth) {
  char* name = nullptr;
  if (XFetchName(x(), w, &name) && name) {
    const bool ours = std::string_view(name).starts_with(title_);
    XFree(name);
    XWindowAttributes a;
    if (ours && XGetWindowAttributes(x(), w, &a) && a.map_state == IsViewable) return w;
  }
  // The root is depth 0, so windows down to depth 3 are looked at. More than one level is needed
  // because a window manager may put the program's window inside a frame of its own.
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

std::string WindowEndToEnd::Title(Window w) {
  char* name = nullptr;
  std::string title;
  if (XFetchName(x(), w, &name) && name) {
    title = name;
    XFree(name);
  }
  return title;
}

Size WindowEndToEnd::WindowSizeOf(Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(x(), w, &a)) return {};
  return {a.width, a.height};
}

Size WindowEndToEnd::FrameSizeOf(Window w) {
  for (;;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(x(), w, &root, &parent, &children, &n)) return {};
    if (children) XFree(children);
    // Climbs until the parent is the root. For a window inside one frame, the first pass moves w
    // to the frame and the second measures it; without a frame, the window itself is measured.
    if (parent == root || parent == 0) return WindowSizeOf(w);
    w = parent;
  }
}

std::optional<Image> WindowEndToEnd::Grab(Window w) {
  // Waits until the server has handled the requests sent so far on this connection, so that the
  // picture reflects them.
  XSync(x(), False);
  const Size size = WindowSizeOf(w);
  if (size.w <= 0) return std::nullopt;
  XImage* image =
      XGetImage(x(), w, 0, 0, static_cast<unsigned>(size.w), static_cast<unsigned>(size.h), AllPlanes, ZPixmap);
  // The window can go away after its size was read. The error handler that XServer installs lets
  // the call return null then, instead of ending the test process.
  if (!image) return std::nullopt;
  Image out{size.w, size.h, {}};
  out.px.resize(static_cast<std::size_t>(size.w) * size.h);
  for (int y = 0; y < size.h; ++y) {
    for (int xx = 0; xx < size.w; ++xx) {
      const unsigned long p = XGetPixel(image, xx, y);
      auto component = [p](unsigned long mask) {
        unsigned long v = p & mask;
        // Shifts the component down until its mask starts at bit 0: for mask 0xFF00 and pixel
        // 0x123456, v goes from 0x3400 to 0x34. Testing the mask for zero keeps an empty mask from
        // looping forever.
        while (mask && !(mask & 1)) {
          mask >>= 1;
          v >>= 1;
        }
        return static_cast<Argb>(v & 0xFF);
      };
      // Alpha is set to opaque, so that a black pixel equals the 0xFF000000 that WaitForFrame
      // expects of the bars.
      out.px[static_cast<std::size_t>(y) * size.w + xx] = 0xFF000000u | component(image->red_mask) << 16 |
                                                          component(image->green_mask) << 8 |
                                                          component(image->blue_mask);
    }
  }
  XDestroyImage(image);
  return out;
}

std::string WindowEndToEnd::State(WindowProgram& p, Window w) {
  std::ostringstream s;
  s << "\n--- program: ";
  // This must come before code() is read, because running() is what collects the exit code.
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
      << (a.map_state == IsViewable   ? "viewable"
          : a.map_state == IsUnmapped ? "unmapped"
                                      : "unviewable");
  }
  // Searching again shows whether the program has replaced its window, or whether w is no longer
  // the one a test would find.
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
    // The number of colours tells a blank window, with a single colour, from one that has been
    // drawn.
    const std::set<Argb> colours(img->px.begin(), img->px.end());
    s << "; picture: " << colours.size() << " colours, top left 0x" << std::hex << img->at(0, 0) << std::dec;
  }
  s << "\n--- window manager: " << (server_.has_wm() ? "running" : "none") << ", its errors:\n"
    << ReadFile(dir_ + "/wm.log") << "\n";
  return s.str();
}

void WindowEndToEnd::Key(Window w, KeySym k, bool down) {
  // Keys faked through XTest go to whichever window has the focus, as real ones do, so the focus
  // is set first.
  XSetInputFocus(x(), w, RevertToPointerRoot, CurrentTime);
  XTestFakeKeyEvent(x(), XKeysymToKeycode(x(), k), down ? True : False, CurrentTime);
  XSync(x(), False);
}

void WindowEndToEnd::Type(Window w, std::vector<KeySym> chord) {
  XSetInputFocus(x(), w, RevertToPointerRoot, CurrentTime);
  for (KeySym k : chord) XTestFakeKeyEvent(x(), XKeysymToKeycode(x(), k), True, CurrentTime);
  // Released in reverse order, so that modifiers listed first are held throughout: Control and Q
  // give Control down, Q down, Q up, Control up.
  for (auto k = chord.rbegin(); k != chord.rend(); ++k) {
    XTestFakeKeyEvent(x(), XKeysymToKeycode(x(), *k), False, CurrentTime);
  }
  XSync(x(), False);
}

void WindowEndToEnd::CloseWindow(Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(x(), "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(x(), "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With no event mask, the message goes to the client that created the window. The program is
  // only asked to close, and so runs its own shutdown instead of losing its window.
  XSendEvent(x(), w, False, NoEventMask, &e);
  XSync(x(), False);
}

Argb WindowEndToEnd::Expected(int k, int x, int y) const {
  // Both limits are included, so the plasma is 101 pixels on a side; outside it the colour is
  // palette entry 0.
  const std::uint8_t c = x <= 100 && y <= 100
                             ? plasma_fixed::PixelColour(table_, static_cast<std::int16_t>(k),
                                                         static_cast<std::int16_t>(x), static_cast<std::int16_t>(y))
                             : 0;
  return colours_[c];
}

std::optional<int> WindowEndToEnd::ShownFrame(const Image& img, int last, int tolerance) const {
  // Frames count from 1, and the lowest number wins if several match. A single pixel out of
  // tolerance ends both inner loops, so a wrong frame is usually rejected early.
  for (int k = 1; k <= last; ++k) {
    bool all = true;
    for (int sy = 0; sy < pc::kScreenHeight && all; ++sy) {
      // Picks the middle of the scaled pixel in whole numbers: at three times the height, row 0
      // covers 0 to 2 and samples 3 / 2 = 1, and row 1 samples 9 / 2 = 4. The result stays below
      // img.h.
      const int y = (2 * sy + 1) * img.h / (2 * pc::kScreenHeight);
      for (int sx = 0; sx < pc::kScreenWidth && all; ++sx) {
        const int xx = (2 * sx + 1) * img.w / (2 * pc::kScreenWidth);
        all = Near(img.at(xx, y), Expected(k, sx, sy), tolerance);
      }
    }
    if (all) return k;
  }
  return std::nullopt;
}

std::optional<int> WindowEndToEnd::WaitForFrame(Window w, int last, int tolerance, std::optional<Size> shape) {
  std::optional<int> shown;
  WaitFor([&] {
    auto img = Grab(w);
    if (!img) return false;
    if (shape) {
      // The box is worked out anew for each grab, as the window's size may change between tries.
      // The side bars are sampled at their middles: with left 100 and width 800, at x = 50 and x =
      // 950. A bar that is not yet black means another try.
      const Rect box = pc::display::Letterbox({img->w, img->h}, *shape);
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

}  // namespace testing_support

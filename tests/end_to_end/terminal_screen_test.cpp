// The built program in real terminals that show pictures, on a virtual X
// server of the test's own: xterm as a VT340 with sixel and 256 colour
// registers, and kitty with its graphics protocol. What the screen shows is
// read back: the plasma's colours must be the palette's, and the picture
// must be gone once the program has ended.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/pc/default_palette.h"
#include "tests/support/run_program.h"
#include "tests/support/spawn.h"

// Last: its macros would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kPatience = 60s;

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = kPatience) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

std::string FindTool(const char* name) {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    std::string path = std::string(dir) + "/" + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

using testing_support::ReadFile;

// Starts a process with standard output and error in `log`; close_fd is not
// passed on.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& log,
            int close_fd = -1) {
  testing_support::Launch launch;
  launch.argv = args;
  launch.env = env;
  launch.out_path = log;
  launch.err_fd = 1;  // the log just opened
  if (close_fd >= 0) launch.close_fds.push_back(close_fd);
  try {
    return testing_support::Spawn(launch);
  } catch (const std::runtime_error&) {
    return -1;
  }
}

// The environment with the display replaced; terminal settings of the
// test's own terminal (multiplexer, colours) left out.
std::vector<std::string> Environment(const std::string& display) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view v(*e);
    if (v.starts_with("DISPLAY=") || v.starts_with("WAYLAND_DISPLAY=") || v.starts_with("TMUX") ||
        v.starts_with("STY=") || v.starts_with("TERM=") || v.starts_with("COLORTERM=")) {
      continue;
    }
    env.emplace_back(v);
  }
  if (!display.empty()) env.push_back("DISPLAY=" + display);
  return env;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(20ms);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

class XServer {
 public:
  bool Start(const std::string& dir) {
    const std::string xvfb = FindTool("Xvfb");
    if (xvfb.empty()) return false;
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = Spawn({xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                 Environment(""), dir + "/xvfb.log", fds[0]);
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto deadline = Clock::now() + kPatience;
    while (pid_ > 0 && Clock::now() < deadline && number.find('\n') == std::string::npos) {
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[32];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) return false;
    name_ = ":" + number.substr(0, number.find('\n'));
    x_ = XOpenDisplay(name_.c_str());
    return x_ != nullptr;
  }
  ~XServer() {
    if (x_) XCloseDisplay(x_);
    Stop(pid_);
  }
  const std::string& name() const { return name_; }

  // The whole screen, as 8-bit RGB.
  std::vector<std::uint32_t> Screenshot(int* width, int* height) const {
    const Window root = DefaultRootWindow(x_);
    XWindowAttributes a{};
    XGetWindowAttributes(x_, root, &a);
    *width = a.width;
    *height = a.height;
    std::vector<std::uint32_t> pixels;
    XImage* image = XGetImage(x_, root, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                              ZPixmap);
    if (!image) return pixels;
    pixels.reserve(static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height));
    for (int y = 0; y < a.height; ++y) {
      for (int x = 0; x < a.width; ++x) pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
    }
    XDestroyImage(image);
    return pixels;
  }

 private:
  pid_t pid_ = -1;
  std::string name_;
  ::Display* x_ = nullptr;
};

// What a screenshot shows of the plasma: its coloured pixels (grey ones are
// left out, as text and its smoothing are grey), and how many of them are
// the palette's colours, to a step of `tolerance` in each component.
struct Colours {
  long coloured = 0;
  long from_palette = 0;
  std::set<std::uint32_t> palette_colours;  // distinct ones seen
};

Colours Measure(const std::vector<std::uint32_t>& pixels, int tolerance) {
  std::vector<std::array<int, 3>> palette;
  for (const auto& c : pc::DefaultPalette()) palette.push_back({pc::Scale6To8(c.r), pc::Scale6To8(c.g), pc::Scale6To8(c.b)});
  Colours m;
  for (std::uint32_t p : pixels) {
    const int r = static_cast<int>(p >> 16), g = static_cast<int>((p >> 8) & 0xFF), b = static_cast<int>(p & 0xFF);
    if (std::max({r, g, b}) - std::min({r, g, b}) <= 40) continue;
    ++m.coloured;
    for (std::size_t i = 0; i < palette.size(); ++i) {
      const auto& c = palette[i];
      if (std::abs(c[0] - r) <= tolerance && std::abs(c[1] - g) <= tolerance && std::abs(c[2] - b) <= tolerance) {
        ++m.from_palette;
        m.palette_colours.insert(static_cast<std::uint32_t>(i));
        break;
      }
    }
  }
  return m;
}

struct Terminal {
  const char* name;
  std::vector<std::string> command;  // the script's path follows
  const char* choice;                // the start of the -v line
  int tolerance;                     // sixel colours are whole percents
};

void RunInTerminal(const Terminal& t) {
  const std::string binary = FindTool(t.name);
  if (binary.empty()) GTEST_SKIP() << t.name << " is not installed";
  const std::string dir = testing_support::TempDir();
  XServer x;
  if (!x.Start(dir)) GTEST_SKIP() << "no virtual X server";

  const std::string script = dir + "/run.sh";
  // A job in the background would get /dev/null for input: the terminal
  // is handed to it by hand.
  std::ofstream(script) << "exec 3<&0\n"
                        << PLASMA_TRICKS_BIN << " --display=terminal -v --keys=Enter <&3 3<&- 2> " << dir << "/err &\n"
                        << "echo $! > " << dir << "/pid.tmp; mv " << dir << "/pid.tmp " << dir << "/pid\n"
                        << "wait $!\n"
                        << "echo $? > " << dir << "/code.tmp; mv " << dir << "/code.tmp " << dir << "/code\n"
                        << "exec sleep 600\n";
  std::vector<std::string> args = t.command;
  args[0] = binary;
  args.push_back("sh");
  args.push_back(script);
  const pid_t terminal = Spawn(args, Environment(x.name()), dir + "/terminal.log");
  ASSERT_GT(terminal, 0);

  // The animation, in the palette's colours.
  int width = 0, height = 0;
  Colours during;
  const bool shown = WaitFor([&] {
    during = Measure(x.Screenshot(&width, &height), t.tolerance);
    return during.coloured > 40000 && during.palette_colours.size() >= 40;
  });
  EXPECT_TRUE(shown) << during.coloured << " coloured pixels, " << during.palette_colours.size()
                     << " palette colours; " << ReadFile(dir + "/terminal.log");
  EXPECT_GE(static_cast<double>(during.from_palette), 0.995 * static_cast<double>(during.coloured))
      << during.from_palette << " of " << during.coloured;
  EXPECT_EQ(ReadFile(dir + "/err").rfind(t.choice, 0), 0u) << ReadFile(dir + "/err");

  // A way out from the outside: the terminal is given back without the
  // picture.
  pid_t program = 0;
  ASSERT_TRUE(WaitFor([&] { return (program = std::atoi(ReadFile(dir + "/pid").c_str())) > 0; }));
  kill(program, SIGTERM);
  ASSERT_TRUE(WaitFor([&] { return !ReadFile(dir + "/code").empty(); }));
  EXPECT_EQ(std::atoi(ReadFile(dir + "/code").c_str()), 143);
  Colours after;
  EXPECT_TRUE(WaitFor(
      [&] {
        after = Measure(x.Screenshot(&width, &height), t.tolerance);
        return after.coloured < 100;
      },
      10s))
      << after.coloured << " coloured pixels are left";
  Stop(terminal);
}

TEST(Screen, XtermWithSixelShowsThePalettesColours) {
  RunInTerminal({"xterm",
                 {"xterm", "-ti", "vt340", "-xrm", "XTerm*numColorRegisters: 256", "-fa", "Monospace", "-fs", "11",
                  "-geometry", "80x24", "-e"},
                 "terminal graphics: sixel, 256 colour registers",
                 2});
}

TEST(Screen, KittyShowsThePalettesColours) {
  RunInTerminal({"kitty",
                 {"kitty", "--config", "NONE", "-o", "initial_window_width=800", "-o", "initial_window_height=500",
                  "-o", "update_check_interval=0"},
                 "terminal graphics: kitty",
                 0});
}

}  // namespace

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
#include "tests/support/harness.h"
#include "tests/support/run_program.h"
#include "tests/support/spawn.h"
#include "tests/support/x_server.h"

// Last: its macros would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using testing_support::FindTool;
using testing_support::ReadFile;
using testing_support::XServer;

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = testing_support::kPatience) {
  return testing_support::WaitFor(done, limit, 50ms);
}

// The environment with the display replaced; terminal settings of the
// test's own terminal (multiplexer, colours) left out.
std::vector<std::string> Environment(const std::string& display) {
  return testing_support::Environment(display, testing_support::TerminalVariables());
}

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
  for (const auto& c : pc::DefaultPalette())
    palette.push_back({pc::Scale6To8(c.r), pc::Scale6To8(c.g), pc::Scale6To8(c.b)});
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
  std::string screen = "1024x768x24";
  // A mosaic in the 256 colours: not the palette's own, but with detail
  // inside the cells.
  bool mosaic = false;
};

// How a mosaic shows on the screen: the box of its coloured pixels, the
// rows of pixels in it that differ from the row above in at least a twentieth
// of its width (cells of one colour change only from one cell row to the
// next; a glyph that splits the cell changes inside it too), and the white
// pixels anywhere.
struct MosaicLook {
  int top = 0, bottom = 0, left = 0, right = 0;
  int changes = 0;
  long white = 0;
};

MosaicLook LookAt(const std::vector<std::uint32_t>& pixels, int width, int height) {
  MosaicLook m{height, 0, width, 0, 0, 0};
  const auto coloured = [](std::uint32_t p) {
    const int r = static_cast<int>(p >> 16), g = static_cast<int>((p >> 8) & 0xFF), b = static_cast<int>(p & 0xFF);
    return std::max({r, g, b}) - std::min({r, g, b}) > 40;
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p =
          pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
      m.white += p == 0xFFFFFF;
      if (!coloured(p)) continue;
      m.top = std::min(m.top, y);
      m.bottom = std::max(m.bottom, y + 1);
      m.left = std::min(m.left, x);
      m.right = std::max(m.right, x + 1);
    }
  }
  for (int y = m.top + 1; y < m.bottom; ++y) {
    int differ = 0;
    for (int x = m.left; x < m.right; ++x) {
      const std::size_t at =
          static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
      differ += pixels[at] != pixels[at - static_cast<std::size_t>(width)];
    }
    m.changes += differ * 20 >= m.right - m.left;
  }
  return m;
}

void RunInTerminal(const Terminal& t) {
  const std::string binary = FindTool(t.name);
  if (binary.empty()) GTEST_SKIP() << t.name << " is not installed";
  const std::string dir = testing_support::TempDir();
  XServer x;
  if (!x.Start(dir, {.screen = t.screen})) GTEST_SKIP() << "no virtual X server";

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
  // Ended however the test ends.
  const testing_support::ChildGuard terminal(Spawn(args, Environment(x.name()), dir + "/terminal.log"));
  ASSERT_GT(terminal.pid(), 0);

  int width = 0, height = 0;
  if (t.mosaic) {
    // 24 rows of cells, each in two parts one above the other (or more),
    // and around them black, though the terminal's background is white.
    MosaicLook look;
    const bool detailed = WaitFor([&] {
      look = LookAt(x.Screenshot(&width, &height), width, height);
      return look.changes >= 36 && look.right - look.left > 300;
    });
    EXPECT_TRUE(detailed) << look.changes << " changes from row to row in " << look.right - look.left << " x "
                          << look.bottom - look.top << " pixels; " << ReadFile(dir + "/terminal.log");
    EXPECT_LT(look.white, 6000) << "white pixels around the picture";
  }
  if (!t.mosaic) {
    // The animation, in the palette's colours.
    Colours during;
    const bool shown = WaitFor([&] {
      during = Measure(x.Screenshot(&width, &height), t.tolerance);
      return during.coloured > 40000 && during.palette_colours.size() >= 40;
    });
    EXPECT_TRUE(shown) << during.coloured << " coloured pixels, " << during.palette_colours.size()
                       << " palette colours; " << ReadFile(dir + "/terminal.log");
    EXPECT_GE(static_cast<double>(during.from_palette), 0.995 * static_cast<double>(during.coloured))
        << during.from_palette << " of " << during.coloured;
  }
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
}

TEST(Screen, XtermWithSixelShowsThePalettesColours) {
  RunInTerminal({"xterm",
                 {"xterm", "-ti", "vt340", "-xrm", "XTerm*numColorRegisters: 256", "-fa", "Monospace", "-fs", "11",
                  "-geometry", "80x24", "-e"},
                 "terminal graphics: sixel, 256 colour registers",
                 2});
}

// A large xterm has room for a picture wider than the largest sixel image it
// takes (1000 pixels): the picture is fitted inside that, and shown.
TEST(Screen, ALargeXtermWithSixelShowsThePicture) {
  RunInTerminal({"xterm",
                 {"xterm", "-ti", "vt340", "-xrm", "XTerm*numColorRegisters: 256", "-fa", "DejaVu Sans Mono", "-fs",
                  "11", "-geometry", "200x60", "-e"},
                 "terminal graphics: sixel, 256 colour registers, at most 1000 x",
                 2,
                 "1920x1200x24"});
}

// A plain xterm with a common font, which has no sextants, on a white
// background: quadrants, so the cells show detail, on black.
TEST(Screen, PlainXtermWithACommonFontShowsDetailInsideTheCells) {
  RunInTerminal(
      {"xterm",
       {"xterm", "-fa", "DejaVu Sans Mono", "-fs", "11", "-bg", "white", "-fg", "black", "-geometry", "80x24", "-e"},
       "terminal graphics: quadrant mosaic in 256 colours (the terminal has no pictures; common fonts have "
       "quadrants but no sextants)",
       0,
       "1024x768x24",
       true});
}

TEST(Screen, KittyShowsThePalettesColours) {
  RunInTerminal({"kitty",
                 {"kitty", "--config", "NONE", "-o", "initial_window_width=800", "-o", "initial_window_height=500",
                  "-o", "update_check_interval=0"},
                 "terminal graphics: kitty",
                 0});
}

}  // namespace

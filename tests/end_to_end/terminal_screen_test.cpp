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
#include "terminal_screen_look.h"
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
using namespace terminal_screen;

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

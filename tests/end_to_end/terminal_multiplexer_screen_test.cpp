// The built program in a tmux pane, tmux in xterm as a VT340 with sixel and
// 256 colour registers on a virtual X server of the test's own, tmux's
// passthrough on: the picture is the palette's colours, a 16:10 box inside
// the pane wherever the pane stands, follows the pane as it moves, hides
// with its window, and is gone from xterm once the program has ended.
#include <signal.h>
#include <string.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "terminal_screen_look.h"
#include "tests/support/harness.h"
#include "tests/support/run_program.h"
#include "tests/support/spawn.h"
#include "tests/support/tmux_pane.h"
#include "tests/support/x_server.h"

namespace {

using namespace std::chrono_literals;
using namespace terminal_screen;
using testing_support::FindTool;
using testing_support::Pane;
using testing_support::ReadFile;
using testing_support::XServer;

// A rectangle of the screen in pixels, right and bottom outside it.
struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << r.left << "," << r.top << " to " << r.right << "," << r.bottom;
}

// xterm's text area starts this far into the screen: its window's border
// and its own inner border, with no window manager to move it.
constexpr int kMostOrigin = 8;

// Where tmux says the program's pane is (our pane: %0), in the screen's
// pixels from the cell size that tmux has of xterm; the text area's origin
// is in [0, kMostOrigin] on both axes, added by the checks.
Rect PaneCells(const Pane& pane) {
  std::istringstream in(
      pane.Tmux("display-message -p -t %0 '#{pane_left} #{pane_top} #{pane_width} #{pane_height} "
                "#{client_cell_width} #{client_cell_height} #{?#{==:#{status-position},top},1,0}'"));
  int left = 0, top = 0, width = 0, height = 0, cw = 0, ch = 0, status_top = 0;
  in >> left >> top >> width >> height >> cw >> ch >> status_top;
  top += status_top;
  return {left * cw, top * ch, (left + width) * cw, (top + height) * ch};
}

// The picture: its coloured pixels within the pane (none outside), in the
// palette's colours to sixel's step, as wide as the pane, and 16:10 to
// within a pixel or two.
struct Seen {
  Colours colours;
  MosaicLook box;
  Rect pane;
};

Seen Look(const XServer& x, const Pane& pane) {
  int width = 0, height = 0;
  const auto pixels = x.Screenshot(&width, &height);
  return {Measure(pixels, 2), LookAt(pixels, width, height), PaneCells(pane)};
}

bool Inside(const Seen& s) {
  return s.box.left >= s.pane.left && s.box.right <= s.pane.right + kMostOrigin && s.box.top >= s.pane.top &&
         s.box.bottom <= s.pane.bottom + kMostOrigin;
}

bool Shown(const Seen& s, int pane_columns, int pane_rows) {
  const int w = s.box.right - s.box.left, h = s.box.bottom - s.box.top;
  // As wide as the pane, or as tall as its rows but the last (which stays
  // free), less what the box's rounding to whole cells and the grey of the
  // plasma at its edges take.
  const int cw = pane_columns > 0 ? (s.pane.right - s.pane.left) / pane_columns : 0;
  const int ch = pane_rows > 0 ? (s.pane.bottom - s.pane.top) / pane_rows : 0;
  const bool fills = w + 2 * cw >= s.pane.right - s.pane.left || h + 3 * ch >= s.pane.bottom - s.pane.top;
  return s.colours.coloured > 20000 && s.colours.palette_colours.size() >= 40 && Inside(s) &&
         std::abs(w * 10 - h * 16) <= 40 && fills;
}

std::string Describe(const Seen& s) {
  std::ostringstream os;
  os << s.colours.coloured << " coloured pixels (" << s.colours.from_palette << " the palette's, "
     << s.colours.palette_colours.size() << " colours) in " << Rect{s.box.left, s.box.top, s.box.right, s.box.bottom}
     << "; the pane is " << s.pane << " (plus the origin)";
  return os.str();
}

void ExpectPicture(const XServer& x, const Pane& pane, const char* when) {
  SCOPED_TRACE(when);
  std::istringstream size(pane.Tmux("display-message -p -t %0 '#{pane_width} #{pane_height}'"));
  int columns = 0, rows = 0;
  size >> columns >> rows;
  Seen s;
  EXPECT_TRUE(WaitFor([&] { return Shown(s = Look(x, pane), columns, rows); })) << Describe(s);
  EXPECT_GE(static_cast<double>(s.colours.from_palette), 0.995 * static_cast<double>(s.colours.coloured))
      << Describe(s);
}

bool Gone(const XServer& x, const Pane& pane) { return Look(x, pane).colours.coloured < 100; }

TEST(MultiplexerScreen, SixelThroughTmuxShowsThePictureInsideThePane) {
  const std::string xterm = FindTool("xterm");
  if (xterm.empty()) GTEST_SKIP() << "xterm is not installed";
  if (!testing_support::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  const std::string dir = testing_support::TempDir();
  XServer x;
  if (!x.Start(dir, {.screen = "1024x768x24"})) GTEST_SKIP() << "no virtual X server";

  // The program starts once xterm shows the session, so that tmux has a
  // terminal to ask; the pane is the right one of two and the active one
  // (tmux hands the terminal's answers to that), under a status line at the
  // top, in colours that are none of the picture's (not tmux's green).
  const std::string wait_for_client =
      "until [ \"$(tmux display-message -p '#{session_attached}')\" -gt 0 ] 2>/dev/null; do sleep 0.1; done\n";
  Pane pane("env -u COLORTERM", PLASMA_TRICKS_BIN, "--aspect=square -v --keys=Enter 2> " + dir + "/err",
            wait_for_client);
  for (const char* set :
       {"set -g allow-passthrough on", "set -g status-position top", "set -g status-style bg=black,fg=white",
        "set -g pane-active-border-style fg=white", "split-window -hb -l 40% 'exec sleep 600'", "select-pane -t %0"}) {
    pane.Tmux(set);
  }
  const testing_support::ChildGuard terminal(
      Spawn({xterm, "-ti", "vt340", "-xrm", "XTerm*numColorRegisters: 256", "-fa", "DejaVu Sans Mono", "-fs", "11",
             "-geometry", "100x30", "-e", "tmux", "-L", pane.Socket(), "-f", "/dev/null", "attach"},
            Environment(x.name()), dir + "/terminal.log"));
  ASSERT_GT(terminal.pid(), 0);

  ExpectPicture(x, pane, "at the start");
  EXPECT_EQ(ReadFile(dir + "/err").rfind("terminal graphics: sixel, 256 colour registers, at most ", 0), 0u)
      << ReadFile(dir + "/err");
  EXPECT_NE(ReadFile(dir + "/err").find("(the terminal tmux runs in (xterm) has sixel, through tmux's passthrough)"),
            std::string::npos)
      << ReadFile(dir + "/err");
  ASSERT_GT(std::stoi(pane.Tmux("display-message -p -t %0 '#{pane_left}'")), 30) << "the pane is not on the right";

  // The panes change places: the picture goes with its pane, and nothing of
  // it is left where the pane was (every coloured pixel is in the new one).
  pane.Tmux("swap-pane -s %0 -t %1");
  ASSERT_EQ(pane.Tmux("display-message -p -t %0 '#{pane_left}'"), "0\n");
  ExpectPicture(x, pane, "the panes swapped");

  // Another window: nothing of the picture over it; back: drawn again.
  pane.Tmux("new-window 'exec sleep 600'");
  EXPECT_TRUE(WaitFor([&] { return Gone(x, pane); }, 10s)) << Describe(Look(x, pane));
  pane.Tmux("last-window");
  ExpectPicture(x, pane, "its window shown again");

  // Zoomed: the whole window, and the picture with it.
  pane.Tmux("resize-pane -Z -t %0");
  ExpectPicture(x, pane, "zoomed");

  // Ended from the outside: the picture is gone from xterm, the pane clean.
  kill(pane.Pid(), SIGTERM);
  EXPECT_EQ(pane.Code(), 143);
  EXPECT_TRUE(WaitFor([&] { return Gone(x, pane); }, 10s)) << Describe(Look(x, pane));
  EXPECT_EQ(pane.Tmux("display-message -p -t %0 '#{alternate_on} #{cursor_flag}'"), "0 1\n");
}

// Every way out from the outside, in a pane narrower than the window (whose
// redraw by tmux writes no blanks over the picture): the picture's cells are
// erased in xterm, and nothing of it is left.
TEST(MultiplexerScreen, EveryWayOutLeavesNothingOfThePictureInXterm) {
  const std::string xterm = FindTool("xterm");
  if (xterm.empty()) GTEST_SKIP() << "xterm is not installed";
  if (!testing_support::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  const std::string dir = testing_support::TempDir();
  const std::string wait_for_client =
      "until [ \"$(tmux display-message -p '#{session_attached}')\" -gt 0 ] 2>/dev/null; do sleep 0.1; done\n";
  for (const int signal : {SIGINT, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal));
    // A server of its own each time: one that an xterm has left shows what
    // that xterm drew where the next one has drawn nothing yet.
    XServer x;
    if (!x.Start(dir, {.screen = "1024x768x24"})) GTEST_SKIP() << "no virtual X server";
    Pane pane("env -u COLORTERM", PLASMA_TRICKS_BIN, "--aspect=square -v --keys=Enter 2> " + dir + "/err",
              wait_for_client);
    for (const char* set :
         {"set -g allow-passthrough on", "set -g status-style bg=black,fg=white",
          "set -g pane-active-border-style fg=white", "split-window -h -l 40% 'exec sleep 600'", "select-pane -t %0"}) {
      pane.Tmux(set);
    }
    const testing_support::ChildGuard terminal(
        Spawn({xterm, "-ti", "vt340", "-xrm", "XTerm*numColorRegisters: 256", "-fa", "DejaVu Sans Mono", "-fs", "11",
               "-geometry", "100x30", "-e", "tmux", "-L", pane.Socket(), "-f", "/dev/null", "attach"},
              Environment(x.name()), dir + "/terminal.log"));
    ASSERT_GT(terminal.pid(), 0);
    ExpectPicture(x, pane, "before the signal");
    kill(pane.Pid(), signal);
    EXPECT_TRUE(pane.Code().has_value());
    EXPECT_TRUE(WaitFor([&] { return Gone(x, pane); }, 10s)) << Describe(Look(x, pane));
    EXPECT_EQ(pane.Tmux("display-message -p -t %0 '#{alternate_on} #{cursor_flag}'"), "0 1\n");
  }
}

// kitty answers through tmux's passthrough, but its graphics are not placed
// through tmux (that takes Unicode placeholders, which Debian's kitty lacks):
// the mosaic, in sextants, which kitty draws itself, as tmux says its client
// is kitty; and -v says why.
TEST(MultiplexerScreen, KittyAroundTmuxGetsTheSextantMosaic) {
  const std::string kitty = FindTool("kitty");
  if (kitty.empty()) GTEST_SKIP() << "kitty is not installed";
  if (!testing_support::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  const std::string dir = testing_support::TempDir();
  XServer x;
  if (!x.Start(dir, {.screen = "1024x768x24"})) GTEST_SKIP() << "no virtual X server";
  const std::string wait_for_client =
      "until [ \"$(tmux display-message -p '#{session_attached}')\" -gt 0 ] 2>/dev/null; do sleep 0.1; done\n";
  Pane pane("env -u COLORTERM -u KITTY_WINDOW_ID", PLASMA_TRICKS_BIN, "-v --keys=Enter 2> " + dir + "/err",
            wait_for_client);
  pane.Tmux("set -g allow-passthrough on");
  pane.Tmux("set -g status-style bg=black,fg=white");  // not tmux's green
  const testing_support::ChildGuard terminal(
      Spawn({kitty, "--config", "NONE", "-o", "initial_window_width=800", "-o", "initial_window_height=500", "-o",
             "update_check_interval=0", "tmux", "-L", pane.Socket(), "-f", "/dev/null", "attach"},
            Environment(x.name()), dir + "/terminal.log"));
  ASSERT_GT(terminal.pid(), 0);
  ASSERT_TRUE(WaitFor([&] { return ReadFile(dir + "/err").find("terminal pixels:") != std::string::npos; }))
      << ReadFile(dir + "/err") << ReadFile(dir + "/terminal.log");
  const std::string err = ReadFile(dir + "/err");
  EXPECT_EQ(err.rfind("terminal graphics: sextant mosaic in 256 colours, cells of ", 0), 0u) << err;
  EXPECT_NE(err.find(" pixels (the terminal tmux runs in (xterm-kitty) has kitty graphics, which are not placed "
                     "through tmux; the terminal draws sextants itself); colours: "),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("\nterminal pixels: the terminal tmux runs in (xterm-kitty) has kitty graphics, which are not "
                     "placed through tmux; sixel would be\n"),
            std::string::npos)
      << err;
  // The mosaic shows; after SIGTERM nothing of it is left.
  Colours seen;
  EXPECT_TRUE(WaitFor([&] {
    int width = 0, height = 0;
    seen = Measure(x.Screenshot(&width, &height), 0);
    return seen.coloured > 40000;
  })) << seen.coloured;
  kill(pane.Pid(), SIGTERM);
  EXPECT_EQ(pane.Code(), 143);
  EXPECT_TRUE(WaitFor([&] { return Gone(x, pane); }, 10s)) << Describe(Look(x, pane));
}

}  // namespace

// The built program in a real terminal, a tmux pane: what it draws there, in
// the colours and the way of drawing the terminal under tmux can show, and
// the screen it leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contact_address.h"
#include "tests/support/run_program.h"
#include "tests/support/spawn.h"
#include "tests/support/tmux_pane.h"

namespace {

using namespace std::chrono_literals;
using namespace testing_support;

const char kIntro[] = "This program will only do one thing";
const char kFirstClosing[] = "I'm gonna say this again because";

TEST(Tmux, RunsInThePaneWithKeysAndLeavesTheTerminalAsItWas) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  for (const char* env : {"COLORTERM=truecolor", "COLORTERM="}) {
    SCOPED_TRACE(env);
    Pane pane(std::string("env ") + env);
    ASSERT_TRUE(pane.Shows(kIntro)) << pane.Capture();
    pane.Keys("Enter");
    // The animation: coloured half blocks on the alternate screen.
    const std::string colour = std::string(env) == "COLORTERM=" ? "\x1b[38;5;" : "\x1b[38;2;";
    ASSERT_TRUE(pane.Shows("\u2580")) << pane.Capture();
    EXPECT_TRUE(pane.Shows(colour, true));
    EXPECT_EQ(pane.Format("#{alternate_on} #{cursor_flag}"), "1 0\n");
    pane.Keys("x");
    ASSERT_EQ(pane.Code(), 0) << pane.Capture();
    // Text mode again: the screen cleared, the closing lines at the top.
    const std::string screen = pane.Capture();
    EXPECT_EQ(screen.rfind(kFirstClosing, 0), 0u) << screen;
    EXPECT_NE(screen.find("comments " + std::string(ContactAddress) + " is the place to write."), std::string::npos);
    EXPECT_EQ(screen.find("\u2580"), std::string::npos);
    ExpectRestored(pane);
  }
}

// The picture's way of drawing left to the program: tmux passes neither
// kitty graphics nor sixel through, so a mosaic, without asking; of what
// common fonts have (quadrants), unless the terminal tmux runs in is one that
// draws sextants itself (kitty, whose KITTY_WINDOW_ID reaches the pane).
TEST(Tmux, AutoDrawsAMosaicTheTerminalCanShowUnderTmux) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    const char* env;
    const char* verbose;
    bool sextants;
  };
  const Case cases[] = {
      {"env COLORTERM=truecolor",
       "terminal graphics: quadrant mosaic in 24-bit colour (a multiplexer passes no pictures through; common fonts "
       "have quadrants but no sextants); colours: COLORTERM=truecolor",
       false},
      {"env COLORTERM=truecolor KITTY_WINDOW_ID=1",
       "terminal graphics: sextant mosaic in 24-bit colour (a multiplexer passes no pictures through; the terminal "
       "draws sextants itself); colours: COLORTERM=truecolor",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env);
    Pane pane(c.env, PLASMA_FIXED_BIN, "-v");
    ASSERT_TRUE(pane.Shows(kIntro)) << pane.Capture();
    EXPECT_NE(pane.Tmux("capture-pane -p -J").find(c.verbose), std::string::npos) << pane.Capture();
    pane.Keys("Enter");
    // Sextants (U+1FB00 to U+1FB3B, in UTF-8 F0 9F AC 80 to F0 9F AC BB), or
    // quadrants of two colours (U+2596 to U+259F, E2 96 96 to E2 96 9F),
    // among the cells; no image sequences reach tmux.
    const auto quadrants = [](const std::string& screen) {
      for (std::size_t at = screen.find("\xe2\x96"); at != std::string::npos; at = screen.find("\xe2\x96", at + 1)) {
        const auto third = static_cast<unsigned char>(at + 2 < screen.size() ? screen[at + 2] : 0);
        if (third >= 0x96 && third <= 0x9f) return true;
      }
      return false;
    };
    if (c.sextants) ASSERT_TRUE(pane.Shows("\xf0\x9f\xac")) << pane.Capture();
    else ASSERT_TRUE(pane.WaitFor([&] { return quadrants(pane.Capture()); })) << pane.Capture();
    const std::string screen = pane.Capture(true);
    EXPECT_EQ(screen.find("\xf0\x9f\xac") != std::string::npos, c.sextants);
    EXPECT_EQ(quadrants(screen), !c.sextants);
    EXPECT_NE(screen.find("\x1b[38;2;"), std::string::npos);
    EXPECT_EQ(screen.find("\x1bP"), std::string::npos);
    EXPECT_EQ(screen.find("\x1b_G"), std::string::npos);
    pane.Keys("x");
    ASSERT_EQ(pane.Code(), 0) << pane.Capture();
    EXPECT_EQ(pane.Capture().find("\xf0\x9f\xac"), std::string::npos);
    ExpectRestored(pane);
  }
}

// Without COLORTERM in the pane, 24-bit colour still reaches the screen when
// the terminal tmux draws on has it: tmux is asked for its client's features.
// (The other way, a client without RGB, cannot be set up here: tmux learns
// from a tmux outside it that it has RGB, whatever its terminal-features say.)
TEST(Tmux, TwentyFourBitColourWhereTmuxsClientHasIt) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  // The program waits until a client is attached, as a user's pane has one.
  Pane pane("env -u COLORTERM", PLASMA_FIXED_BIN, "--terminal-graphics=half -v",
            "while [ -z \"$(tmux list-clients)\" ]; do sleep 0.05; done\n");
  pane.Tmux("set-option -s terminal-features '*:RGB'");
  // The client: in a pane of another tmux, a terminal that types nothing
  // of its own.
  Pane client{Pane::Shell{}};
  ASSERT_TRUE(client.Shows("$")) << client.Capture();
  client.Keys(Quote("env -u TMUX tmux -L " + pane.Socket() + " -f /dev/null attach") + " Enter");
  ASSERT_TRUE(pane.Shows(kIntro)) << pane.Capture();
  EXPECT_NE(pane.Tmux("capture-pane -p -J")
                .find("terminal graphics: half-block mosaic in 24-bit colour (as asked); "
                      "colours: tmux's client has RGB colour"),
            std::string::npos)
      << pane.Capture();
  pane.Keys("Enter");
  ASSERT_TRUE(pane.Shows("\u2580")) << pane.Capture();
  EXPECT_TRUE(pane.Shows("\x1b[38;2;", true)) << pane.Capture(true).substr(0, 400);
  pane.Keys("x");
  ASSERT_EQ(pane.Code(), 0) << pane.Capture();
}

// A terminal that erases what ESC[2J clears (tmux with scroll-on-clear off,
// as xterm and the Linux console do): what was on the screen before the
// program goes into the history, and the screen the program leaves shows
// its closing lines from the top.
TEST(Tmux, LeavingKeepsTheEarlierLinesInTheHistory) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  // 50 lines: more than the pane's 40, so some are in the history already.
  Pane pane("env", PLASMA_FIXED_BIN, "--terminal-graphics=half",
            "tmux set-option -g scroll-on-clear off\n"
            "i=1; while [ $i -le 50 ]; do echo \"earlier line $i\"; i=$((i+1)); done\n");
  ASSERT_TRUE(pane.Shows(kIntro)) << pane.Capture();
  EXPECT_EQ(pane.Format("#{scroll-on-clear}"), "0\n");
  pane.Keys("Enter");
  ASSERT_TRUE(pane.Shows("\u2580")) << pane.Capture();
  pane.Keys("x");
  ASSERT_EQ(pane.Code(), 0) << pane.Capture();
  const std::string screen = pane.Capture();
  EXPECT_EQ(screen.rfind(kFirstClosing, 0), 0u) << screen;
  const auto all = testing_support::Lines(pane.Tmux("capture-pane -p -S - -E -"));
  // Every earlier line once, in order, then the introduction, all before
  // the closing lines.
  std::vector<std::string> expected;
  for (int i = 1; i <= 50; ++i) expected.push_back("earlier line " + std::to_string(i));
  expected.push_back("This program will only do one thing :(.");
  std::size_t next = 0, closing = all.size();
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].rfind(kFirstClosing, 0) == 0) {
      closing = i;
      break;
    }
    if (next < expected.size() && all[i] == expected[next]) ++next;
  }
  EXPECT_EQ(next, expected.size()) << "missing from the history: "
                                   << (next < expected.size() ? expected[next] : std::string()) << "\n"
                                   << pane.Tmux("capture-pane -p -S - -E -");
  EXPECT_LT(closing, all.size());
  ExpectRestored(pane);
}

TEST(Tmux, ResizingRedrawsAtTheNewSize) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  Pane pane("env");
  ASSERT_TRUE(pane.Shows(kIntro)) << pane.Capture();
  pane.Keys("Enter");
  ASSERT_TRUE(pane.Shows("\u2580")) << pane.Capture();
  pane.Tmux("resize-window -x 60 -y 20");
  // 60 x 20: a picture of 53 x 20 cells from column 3.
  const std::string row = std::string(3, ' ') + [] {
    std::string s;
    for (int i = 0; i < 53; ++i) s += "\u2580";
    return s;
  }();
  EXPECT_TRUE(pane.WaitFor([&] {
    const std::string screen = pane.Capture();
    return screen.rfind(row + "\n", 0) == 0;
  })) << pane.Capture();
  pane.Keys("Escape");
  ASSERT_EQ(pane.Code(), 0) << pane.Capture();
  ExpectRestored(pane);
}

}  // namespace

// The built program in a tmux pane that passes no pictures through, and
// under GNU screen as its environment tells: the mosaic, and with -v one line
// more that says how to get the terminal's pixels.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/pty_program.h"
#include "tests/support/tmux_pane.h"

namespace {

using namespace testing_support;

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(Multiplexer, TheMosaicAndOneLineOnHowToGetThePixels) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    const char* env;
    const char* prelude;
    const char* hint;
  };
  const Case cases[] = {
      // tmux as it comes: its passthrough off.
      {"env -u COLORTERM -u KITTY_WINDOW_ID", "",
       "terminal pixels: for sixel through tmux: tmux set -g allow-passthrough on"},
      // The passthrough on, but no terminal shows the session to be asked.
      {"env -u COLORTERM -u KITTY_WINDOW_ID", "tmux set -g allow-passthrough on\n",
       "terminal pixels: not asked for, as the pane is not shown (a detached session, another window)"},
      // GNU screen, as its environment says (tmux's own left out).
      {"env -u TMUX -u TMUX_PANE -u COLORTERM -u KITTY_WINDOW_ID STY=4242.pts-0.host", "",
       "terminal pixels: none through GNU screen, the mosaic instead; tmux with allow-passthrough on passes sixel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env + std::string(" ") + c.prelude);
    Pane pane(c.env, PLASMA_FIXED_BIN, "-v", c.prelude);
    ASSERT_TRUE(pane.Shows(kIntro)) << pane.Capture();
    const std::string screen = pane.Tmux("capture-pane -p -J");
    EXPECT_NE(screen.find("terminal graphics: quadrant mosaic in 256 colours (a multiplexer passes no pictures "
                          "through; common fonts have quadrants but no sextants); colours: COLORTERM does not say "
                          "24-bit\n"),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find(std::string(c.hint) + "\n"), std::string::npos) << screen;
    EXPECT_EQ(Count(screen, "terminal pixels:"), 1u) << screen;
    // The mosaic: quadrants of two colours (U+2596 to U+259F) among the cells.
    pane.Keys("Enter");
    EXPECT_TRUE(pane.WaitFor([&] {
      const std::string cells = pane.Capture();
      for (const char* q : {"\u2596", "\u2597", "\u2598", "\u259a", "\u259d", "\u259e"})
        if (cells.find(q) != std::string::npos) return true;
      return false;
    })) << pane.Capture();
    pane.Keys("Escape");
    EXPECT_TRUE(pane.Code().has_value());
    ExpectRestored(pane);
  }
}

}  // namespace

// A multiplexer between the program and the terminal: which one, tmux's
// passthrough, what tmux tells of the pane, the -v hint, and the questions and
// a sixel frame sent through the passthrough to where the pane stands.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/display/terminal/capabilities.h"
#include "platform/display/terminal/frame_writer.h"
#include "platform/display/terminal/multiplexer.h"
#include "tests/support/vga_palette.h"

namespace pc::terminal {
namespace {

TEST(WhichMultiplexer, FromTheEnvironment) {
  struct Case {
    const char *tmux, *sty, *term;
    Multiplexer which;
  };
  const Case cases[] = {
      {"/tmp/tmux-0/default,1234,0", nullptr, "tmux-256color", Multiplexer::kTmux},
      {"/tmp/tmux-0/default,1234,0", "99.pts-1", "screen", Multiplexer::kTmux},  // tmux inside screen
      {nullptr, "99.pts-1.host", "screen.xterm-256color", Multiplexer::kScreen},
      {"", "", "screen-256color", Multiplexer::kScreen},
      {nullptr, nullptr, "tmux-256color", Multiplexer::kOther},  // over ssh: no tmux to ask
      {nullptr, nullptr, "xterm-256color", Multiplexer::kNone},
      {"", "", nullptr, Multiplexer::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WhichMultiplexer(c.tmux, c.sty, c.term), c.which) << (c.term ? c.term : "(no TERM)");
  }
}

TEST(TmuxPassthrough, WrapsWithEveryEscDoubled) {
  struct Case {
    std::string inner, wrapped;
  };
  const Case cases[] = {
      {"", "\x1bPtmux;\x1b\\"},
      {"abc", "\x1bPtmux;abc\x1b\\"},
      {"\x1b[c", "\x1bPtmux;\x1b\x1b[c\x1b\\"},
      {"\x1b[?1;1;0S\x1b[c", "\x1bPtmux;\x1b\x1b[?1;1;0S\x1b\x1b[c\x1b\\"},
      // A sixel image: its own string terminator is doubled, so that only
      // the last one ends the passthrough.
      {"\x1bP0;1;0q#1~-\x1b\\", "\x1bPtmux;\x1b\x1bP0;1;0q#1~-\x1b\x1b\\\x1b\\"},
      {"\x1b\x1b", "\x1bPtmux;\x1b\x1b\x1b\x1b\x1b\\"},
      {"\x1b", "\x1bPtmux;\x1b\x1b\x1b\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TmuxPassthrough(c.inner), c.wrapped) << testing::PrintToString(c.inner);
    std::string out = "before";
    AppendTmuxPassthrough(c.inner, &out);
    EXPECT_EQ(out, "before" + c.wrapped);
  }
}

TEST(ParseTmuxPane, ReadsWhatTmuxTellsOfThePane) {
  struct Case {
    const char* line;
    std::optional<TmuxPane> pane;
  };
  const Case cases[] = {
      {"0|0|80|23|1|1|0|1|1|on|bottom|xterm|256,RGB,title",
       TmuxPane{0, 0, 80, 23, true, true, true, "xterm", "256,RGB,title"}},
      // The right pane of two, passthrough off, the terminal's features not told.
      {"0|41|38|23|1|1|0|1|0|on|bottom|xterm-kitty|", TmuxPane{0, 41, 38, 23, true, true, false, "xterm-kitty", ""}},
      // A status line of two rows at the top stands above the window.
      {"5|0|80|10|1|2|0|1|1|2|top|xterm|", TmuxPane{7, 0, 80, 10, true, true, true, "xterm", ""}},
      {"5|0|80|10|1|1|0|1|on|off|top|xterm|", TmuxPane{5, 0, 80, 10, true, true, true, "xterm", ""}},
      // Hidden: another window is shown, nobody is attached, or another
      // pane of the window is zoomed; the zoomed pane itself shows.
      {"0|0|80|23|0|1|0|1|1|on|bottom|xterm|", TmuxPane{0, 0, 80, 23, false, false, true, "xterm", ""}},
      {"0|0|80|23|1|0|0|1|1|on|bottom||", TmuxPane{0, 0, 80, 23, false, false, true, "", ""}},
      {"0|0|80|23|1|1|1|0|1|on|bottom|xterm|", TmuxPane{0, 0, 80, 23, false, false, true, "xterm", ""}},
      {"0|0|80|23|1|1|1|1|all|on|bottom|xterm|", TmuxPane{0, 0, 80, 23, true, true, true, "xterm", ""}},
      // Shown, but not the pane that the terminal's input goes to.
      {"0|41|38|23|1|1|0|0|1|on|bottom|xterm|", TmuxPane{0, 41, 38, 23, true, false, true, "xterm", ""}},
      // Not what the format makes: a tmux too old for a field, an error.
      {"0|0|80|23|1|1|0|1||on|bottom|xterm|", std::nullopt},
      {"0|0|80|23|1|1|0|1|1|on|xterm|", std::nullopt},
      {"no server running on /tmp/tmux-0/default", std::nullopt},
      {"", std::nullopt},
      {"-1|0|80|23|1|1|0|1|1|on|bottom|xterm|", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseTmuxPane(c.line), c.pane) << c.line;
  }
}

TEST(PixelsHint, SaysHowToGetThePixels) {
  const TmuxPane off{0, 0, 80, 23, true, true, false, "xterm", ""};
  const TmuxPane on{0, 0, 80, 23, true, true, true, "xterm", ""};
  const TmuxPane aside{0, 41, 38, 23, true, false, true, "xterm", ""};
  struct Case {
    Multiplexer which;
    std::optional<TmuxPane> pane;
    bool sixel, kitty;
    const char* hint;
  };
  const Case cases[] = {
      {Multiplexer::kNone, std::nullopt, false, false, ""},
      {Multiplexer::kTmux, off, false, false,
       "terminal pixels: for sixel through tmux: tmux set -g allow-passthrough on"},
      {Multiplexer::kTmux, on, false, false,
       "terminal pixels: the terminal tmux runs in (xterm) shows none; a sixel terminal (xterm -ti vt340) around "
       "tmux shows them"},
      {Multiplexer::kTmux, on, false, true,
       "terminal pixels: the terminal tmux runs in (xterm) has kitty graphics, which are not placed through tmux; "
       "sixel would be"},
      {Multiplexer::kTmux, on, true, false, ""},
      {Multiplexer::kTmux, aside, false, false,
       "terminal pixels: not asked for, as tmux hands the answers to the active pane only: start in the active "
       "pane"},
      {Multiplexer::kTmux, std::nullopt, false, false, "terminal pixels: none, as tmux did not tell of the pane"},
      {Multiplexer::kTmux, TmuxPane{0, 0, 80, 23, false, false, true, "", ""}, false, false,
       "terminal pixels: not asked for, as the pane is not shown (a detached session, another window)"},
      {Multiplexer::kScreen, std::nullopt, false, false,
       "terminal pixels: none through GNU screen, the mosaic instead; tmux with allow-passthrough on passes sixel"},
      {Multiplexer::kOther, std::nullopt, false, false,
       "terminal pixels: none, as tmux cannot be asked here (TMUX is not set)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PixelsHint(c.which, c.pane, c.sixel, c.kitty), c.hint);
  }
}

std::string ReadAll(int fd) {
  std::string s;
  char buf[4096];
  while (true) {
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, 100) <= 0) break;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    s.append(buf, static_cast<std::size_t>(n));
  }
  return s;
}

// The questions go through the passthrough; the terminal tmux runs in
// answers as it would without tmux, and tmux hands the answers on.
TEST(QueryTerminal, ThroughTmuxAsksTheTerminalItRunsIn) {
  using namespace std::chrono_literals;
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios raw{};
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  const std::string answer = "\x1b[?1;0;256S\x1b[?2;0;720;456S\x1b[?63;1;2;4;6;9;15;16;22;28c";
  ASSERT_EQ(write(master, answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
  std::string other;
  const TerminalReplies r = QueryTerminal(slave, slave, 2000ms, &other, true);
  EXPECT_TRUE(r.answered);
  EXPECT_TRUE(r.sixel);
  EXPECT_EQ(r.registers, 256);
  EXPECT_EQ(r.sixel_width, 720);
  EXPECT_EQ(r.sixel_height, 456);
  EXPECT_EQ(ReadAll(master),
            "\x1bPtmux;\x1b\x1b_Gi=1311,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\x1b\\\x1b\x1b[?1;1;0S\x1b\x1b[?2;1;0S"
            "\x1b\x1b[16t\x1b\x1b[14t\x1b\x1b[c\x1b\\");
  close(master);
  close(slave);
}

std::vector<std::uint8_t> Stripes() {
  std::vector<std::uint8_t> f(kScreenBytes);
  for (std::size_t i = 0; i < f.size(); ++i) f[i] = static_cast<std::uint8_t>(32 + (i % kScreenWidth) / 10);
  return f;
}

// The pane's picture stands where the pane does on the terminal tmux runs
// in, and leaves the cursor there as it was.
TEST(FrameWriter, SixelThroughTmuxStandsWhereThePaneDoes) {
  const auto palette = testing_palette::EightBitColours<Rgb>();
  const auto frame = Stripes();
  GraphicsChoice choice;
  choice.mode = TerminalGraphics::kSixel;
  FrameWriter w(choice, Aspect::kCrt);
  w.ThroughTmux(FrameWriter::Offset{3, 20});
  std::string out;
  w.Reset({80, 24, 800, 480}, &out);
  EXPECT_EQ(out, "\x1b[0;48;5;16m\x1b[2J\x1b[0m");  // the pane cleared by tmux
  out.clear();
  w.Draw(frame, palette, &out);
  // From column 10 of the pane's top row: column 30, row 4 of the terminal.
  EXPECT_TRUE(
      out.starts_with("\x1bPtmux;\x1b\x1b"
                      "7\x1b\x1b[4;30H\x1b\x1bP0;1;0q\"1;1;613;460"))
      << testing::PrintToString(out.substr(0, 40));
  EXPECT_TRUE(
      out.ends_with("\x1b\x1b\\\x1b\x1b"
                    "8\x1b\\"))
      << testing::PrintToString(out.substr(out.size() - 12));
  // Inside, the very image drawn without tmux.
  FrameWriter direct(choice, Aspect::kCrt);
  std::string plain;
  direct.Reset({80, 24, 800, 480}, &plain);
  plain.clear();
  direct.Draw(frame, palette, &plain);
  ASSERT_TRUE(plain.starts_with("\x1b[1;10H"));
  EXPECT_EQ(out, TmuxPassthrough("\x1b"
                                 "7\x1b[4;30H" +
                                 plain.substr(7) + "\x1b" + "8"));
  // On the way out, the 62 x 23 cells it covers are erased there, a row at
  // a time from its top-left cell, the cursor kept.
  std::string erase =
      "\x1bPtmux;\x1b\x1b"
      "7\x1b\x1b[4;30H\x1b\x1b[62X";
  for (int row = 1; row < 23; ++row) erase += "\x1b\x1b[B\x1b\x1b[62X";
  erase +=
      "\x1b\x1b"
      "8\x1b\\";
  EXPECT_EQ(w.Leave(), erase);
  EXPECT_EQ(direct.Leave(), "");
  // Back on our own terminal.
  w.ThroughTmux(std::nullopt);
  out.clear();
  w.Draw(frame, palette, &out);
  EXPECT_EQ(out, plain);
}

}  // namespace
}  // namespace pc::terminal

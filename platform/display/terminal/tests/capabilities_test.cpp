// The questions to the terminal, the answers read out of its input, the way
// of drawing that follows, and a frame written in each way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string_view>
#include <thread>

#include "platform/display/terminal/capabilities.h"
#include "platform/display/terminal/frame_writer.h"
#include "tests/support/vga_palette.h"

namespace pc::terminal {
namespace {

// The escape sequences of a text, in order: control strings (ESC _ up to
// ESC \\) and control sequences (ESC [ up to the final byte). Anything else
// is a fault.
std::vector<std::string> Sequences(std::string_view s) {
  std::vector<std::string> out;
  while (!s.empty()) {
    if (s.starts_with("\x1b_")) {
      const std::size_t end = s.find("\x1b\\");
      if (end == std::string_view::npos) break;
      out.emplace_back(s.substr(0, end + 2));
      s.remove_prefix(end + 2);
    } else if (s.starts_with("\x1b[")) {
      std::size_t i = 2;
      while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x3F) ++i;
      if (i == s.size()) break;
      out.emplace_back(s.substr(0, i + 1));
      s.remove_prefix(i + 1);
    } else {
      break;
    }
  }
  if (!s.empty()) ADD_FAILURE() << "not a sequence: " << testing::PrintToString(std::string(s));
  return out;
}

TEST(CapabilityQuery, AsksForEachThingWithTheDeviceAttributesLast) {
  const std::vector<std::string> asked = Sequences(CapabilityQuery());
  ASSERT_EQ(asked.size(), 6u) << testing::PrintToString(asked);
  // Last, and once: the primary device attributes, which every terminal
  // answers, so that its answer closes the others.
  EXPECT_EQ(asked.back(), "\x1b[c");
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "\x1b[c"), 1);
  // Before it, each of the others once, in any order.
  const std::vector<std::string> before(asked.begin(), asked.end() - 1);
  // The number of sixel colour registers: item 1, action 1 (read).
  EXPECT_EQ(std::count(before.begin(), before.end(), "\x1b[?1;1;0S"), 1);
  // The largest sixel picture the terminal shows: item 2, action 1 (read).
  EXPECT_EQ(std::count(before.begin(), before.end(), "\x1b[?2;1;0S"), 1);
  // The size of a cell in pixels, and of the text area in pixels.
  EXPECT_EQ(std::count(before.begin(), before.end(), "\x1b[16t"), 1);
  EXPECT_EQ(std::count(before.begin(), before.end(), "\x1b[14t"), 1);
  // A kitty graphics query: action q with a picture of its own id, whose
  // answer the reader takes.
  const auto kitty =
      std::find_if(before.begin(), before.end(), [](const std::string& q) { return q.starts_with("\x1b_G"); });
  ASSERT_NE(kitty, before.end());
  const std::string control = kitty->substr(3, kitty->find(';') - 3);
  std::map<std::string, std::string> keys;
  for (std::size_t at = 0; at < control.size();) {
    const std::size_t comma = std::min(control.find(',', at), control.size());
    const std::string kv = control.substr(at, comma - at);
    keys[kv.substr(0, kv.find('='))] = kv.substr(kv.find('=') + 1);
    at = comma + 1;
  }
  EXPECT_EQ(keys["a"], "q");
  ASSERT_FALSE(keys["i"].empty());
  EXPECT_NE(keys["i"], "1310");  // not the id of the frames' picture
  ReplyReader reader;
  std::string other;
  reader.Feed("\x1b_Gi=" + keys["i"] + ";OK\x1b\\\x1b[?62c", &other);
  EXPECT_TRUE(reader.replies().kitty);
  EXPECT_EQ(other, "");
}

TEST(ReplyReader, TakesTheRepliesOutAndLeavesTheKeys) {
  struct Case {
    std::vector<std::string> chunks;
    TerminalReplies replies;
    std::string other;
  };
  const Case cases[] = {
      // xterm -ti vt340 with 256 registers.
      {{"\x1b[?1;0;256S\x1b[6;20;10t\x1b[?63;1;2;4;6;9;15;22c"}, {true, true, false, 256, 10, 20}, ""},
      // kitty: graphics and no sixel; keys typed between the replies.
      {{"a\x1b_Gi=1311;OK\x1b\\", "b\x1b[6;17;8t\x1b[?62;c"}, {true, false, true, 0, 8, 17}, "ab"},
      // A terminal that knows none of it: only the attributes.
      {{"\x1b[?1;2c"}, {true, false, false, 0, 0, 0}, ""},
      // An error reply about graphics, then an arrow key and an Esc.
      {{"\x1b_Gi=1311;EINVAL:bad\x1b\\\x1b[A\x1b[?64;4c\x1b"}, {true, true, false, 0, 0, 0}, "\x1b[A\x1b"},
      // Split anywhere; a registers reply with an error status says nothing,
      // whatever number it carries.
      {{"\x1b[", "?1;3;16S\x1b", "[?6", "2;4c"}, {true, true, false, 0, 0, 0}, ""},
      {{"\x1b[?1;3;16S\x1b[?62;4c"}, {true, true, false, 0, 0, 0}, ""},
      {{"\x1b[?1;2;256S\x1b[?62;4c"}, {true, true, false, 0, 0, 0}, ""},
      // A reply about another item than the colour registers: the largest
      // picture, which leaves the count untold.
      {{"\x1b[?2;0;1000;1000S\x1b[?62;4c"}, {true, true, false, 0, 0, 0, 0, 0, 1000, 1000}, ""},
      // Success: the number is the count.
      {{"\x1b[?1;0;16S\x1b[?62;4c"}, {true, true, false, 16, 0, 0}, ""},
      // A VT132: class 4, no sixel.
      {{"\x1b[?4;6c"}, {true, false, false, 0, 0, 0}, ""},
      // No answer at all.
      {{"xy"}, {false, false, false, 0, 0, 0}, "xy"},
      // The largest sixel image and the text area; a geometry reply with an
      // error status says nothing.
      {{"\x1b[?2;0;1000;780S\x1b[4;780;1200t\x1b[?63;4c"}, {true, true, false, 0, 0, 0, 1200, 780, 1000, 780}, ""},
      {{"\x1b[?2;3;0;0S\x1b[?63;4c"}, {true, true, false, 0, 0, 0}, ""},
  };
  for (const auto& c : cases) {
    ReplyReader reader;
    std::string other;
    for (const auto& chunk : c.chunks) reader.Feed(chunk, &other);
    reader.Finish(&other);
    const TerminalReplies& r = reader.replies();
    EXPECT_EQ(r.answered, c.replies.answered) << c.chunks[0];
    EXPECT_EQ(r.sixel, c.replies.sixel) << c.chunks[0];
    EXPECT_EQ(r.kitty, c.replies.kitty) << c.chunks[0];
    EXPECT_EQ(r.registers, c.replies.registers) << c.chunks[0];
    EXPECT_EQ(r.cell_width, c.replies.cell_width) << c.chunks[0];
    EXPECT_EQ(r.area_width, c.replies.area_width) << c.chunks[0];
    EXPECT_EQ(r.area_height, c.replies.area_height) << c.chunks[0];
    EXPECT_EQ(r.sixel_width, c.replies.sixel_width) << c.chunks[0];
    EXPECT_EQ(r.sixel_height, c.replies.sixel_height) << c.chunks[0];
    EXPECT_EQ(r.cell_height, c.replies.cell_height) << c.chunks[0];
    EXPECT_EQ(other, c.other) << c.chunks[0];
  }
}

TEST(ReplyReader, ASequenceLongerThanAnyReplyIsHandedOnAsTyped) {
  // Neither waits for more: both are given back at once, before Finish.
  for (const std::string& start : {std::string("\x1b[?"), std::string("\x1b_G")}) {
    const std::string long_one = start + std::string(300, '1');
    ReplyReader reader;
    std::string other;
    reader.Feed(long_one, &other);
    EXPECT_EQ(other, long_one) << start.substr(1);
    reader.Feed("x\x1b[?62;4c", &other);
    EXPECT_EQ(other, long_one + "x") << start.substr(1);
    EXPECT_TRUE(reader.replies().answered);
    EXPECT_TRUE(reader.replies().sixel);
  }
  // A reply of usual length split across reads is waited for.
  ReplyReader reader;
  std::string other;
  reader.Feed("\x1b[6;20;1", &other);
  EXPECT_EQ(other, "");
  reader.Feed("0t", &other);
  EXPECT_EQ(other, "");
  EXPECT_EQ(reader.replies().cell_width, 10);
}

TEST(ChooseGraphics, AutoTakesTheBestTheTerminalHas) {
  const TerminalReplies none{true, false, false, 0, 0, 0};
  const TerminalReplies sixel{true, true, false, 16, 10, 20, 0, 0, 1000, 780};
  const TerminalReplies sixel_unbounded{true, true, false, 16, 10, 20};
  const TerminalReplies both{true, true, true, 0, 8, 16};
  const TerminalReplies kitty{true, false, true, 0, 8, 16};
  const TerminalReplies silent{};
  struct Case {
    TerminalGraphics requested;
    TerminalReplies replies;
    bool multiplexer, linux_console, draws_sextants;
    TerminalGraphics mode;
  };
  using G = TerminalGraphics;
  const Case cases[] = {
      {G::kAuto, none, false, false, false, G::kQuadrant},
      {G::kAuto, sixel, false, false, false, G::kSixel},
      {G::kAuto, both, false, false, false, G::kKitty},
      {G::kAuto, silent, false, false, false, G::kQuadrant},
      {G::kAuto, kitty, false, false, false, G::kKitty},
      {G::kAuto, none, false, false, true, G::kSextant},
      {G::kAuto, sixel_unbounded, false, false, false, G::kQuadrant},
      {G::kAuto, both, true, false, false, G::kQuadrant},
      {G::kAuto, both, true, false, true, G::kSextant},
      {G::kAuto, both, false, true, true, G::kHalf},
      {G::kSixel, none, false, false, false, G::kSixel},
      {G::kHalf, both, false, false, true, G::kHalf},
      {G::kQuadrant, none, true, false, true, G::kQuadrant},
      {G::kSextant, none, false, false, false, G::kSextant},
  };
  for (const auto& c : cases) {
    const GraphicsChoice choice =
        ChooseGraphics(c.requested, c.replies, ColourMode::k256, c.multiplexer, c.linux_console, c.draws_sextants);
    EXPECT_EQ(choice.mode, c.mode) << static_cast<int>(c.requested) << " " << c.replies.sixel << c.replies.kitty
                                   << c.multiplexer << c.draws_sextants;
    EXPECT_EQ(choice.colours, ColourMode::k256);
  }
  EXPECT_EQ(ChooseGraphics(G::kAuto, sixel, ColourMode::k256, false, false).registers, 16);
  EXPECT_EQ(ChooseGraphics(G::kAuto, both, ColourMode::k256, false, false).registers, 256);  // not told: 256
  EXPECT_EQ(ChooseGraphics(G::kAuto, {true, true, false, 4096, 0, 0}, ColourMode::k256, false, false).registers, 256);
  EXPECT_EQ(Describe(ChooseGraphics(G::kAuto, sixel, ColourMode::k256, false, false)),
            "terminal graphics: sixel, 16 colour registers, at most 1000 x 780, cells of 10 x 20 pixels (the terminal "
            "has sixel)");
  EXPECT_EQ(Describe(ChooseGraphics(G::kAuto, none, ColourMode::kTrueColour, true, false)),
            "terminal graphics: quadrant mosaic in 24-bit colour (a multiplexer passes no pictures through; common "
            "fonts have quadrants but no sextants)");
  EXPECT_EQ(Describe(ChooseGraphics(G::kAuto, sixel_unbounded, ColourMode::k256, false, false, true)),
            "terminal graphics: sextant mosaic in 256 colours, cells of 10 x 20 pixels (the terminal has sixel but "
            "did not tell its largest image; the terminal draws sextants itself)");

  EXPECT_TRUE(DrawsSextants("xterm-kitty", nullptr));
  EXPECT_TRUE(DrawsSextants("tmux-256color", "1"));
  EXPECT_FALSE(DrawsSextants("xterm-256color", ""));
  EXPECT_FALSE(DrawsSextants(nullptr, nullptr));

  struct ColourCase {
    const char *term, *colorterm, *features;
    ColourMode mode;
    const char* reason;
  };
  const ColourCase colour_cases[] = {
      {"xterm-256color", "truecolor", "", ColourMode::kTrueColour, "COLORTERM=truecolor"},
      {"xterm", "24bit", "", ColourMode::kTrueColour, "COLORTERM=24bit"},
      {"tmux-256color", nullptr, "256,RGB,title", ColourMode::kTrueColour, "tmux's client has RGB colour"},
      {"tmux-256color", "", "RGB", ColourMode::kTrueColour, "tmux's client has RGB colour"},
      {"tmux-256color", nullptr, "256,RGBX,title", ColourMode::k256,
       "COLORTERM does not say 24-bit, nor do tmux's client's features"},
      {"xterm-256color", "yes", "", ColourMode::k256, "COLORTERM does not say 24-bit"},
      {"linux", "truecolor", "RGB", ColourMode::k16, "the Linux console has 16 colours"},
      {"xterm-mono", "truecolor", "RGB", ColourMode::kMono, "TERM=xterm-mono has no colours"},
      {"vt100-m", nullptr, "", ColourMode::kMono, "TERM=vt100-m has no colours"},
      {"xterm-monochrome", nullptr, "", ColourMode::k256, "COLORTERM does not say 24-bit"},
  };
  for (const auto& c : colour_cases) {
    const ColourDecision d = DecideColours(c.term, c.colorterm, c.features);
    EXPECT_EQ(d.mode, c.mode) << c.term << " " << c.features;
    EXPECT_EQ(d.reason, c.reason) << c.term << " " << c.features;
  }
  // NO_COLOR, when set and not empty, before everything else.
  for (const char* term : {"xterm-256color", "linux"}) {
    const ColourDecision d = DecideColours(term, "truecolor", "RGB", "1");
    EXPECT_EQ(d.mode, ColourMode::kMono) << term;
    EXPECT_EQ(d.reason, "NO_COLOR is set") << term;
  }
  EXPECT_EQ(DecideColours("xterm-256color", "truecolor", "", "").mode, ColourMode::kTrueColour);
  // No colours wanted: auto draws the mosaic, which says so.
  TerminalReplies kitty_replies;
  kitty_replies.answered = kitty_replies.kitty = true;
  auto mono = ChooseGraphics(G::kAuto, kitty_replies, ColourMode::kMono, false, false);
  mono.colour_reason = "NO_COLOR is set";
  EXPECT_EQ(Describe(mono),
            "terminal graphics: quadrant mosaic in monochrome (no colours wanted; common fonts have "
            "quadrants but no sextants); colours: NO_COLOR is set");

  EXPECT_TRUE(UnderMultiplexer("/tmp/tmux-0/default,1,0", nullptr, "xterm"));
  EXPECT_TRUE(UnderMultiplexer(nullptr, "123.pts-0", "xterm"));
  EXPECT_TRUE(UnderMultiplexer(nullptr, nullptr, "screen-256color"));
  EXPECT_TRUE(UnderMultiplexer("", nullptr, "tmux-256color"));
  EXPECT_FALSE(UnderMultiplexer("", "", "xterm-256color"));
  EXPECT_FALSE(UnderMultiplexer(nullptr, nullptr, nullptr));
}

// A pseudo-terminal whose other end answers, late or never.
class Pty {
 public:
  Pty() {
    EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    termios t{};
    tcgetattr(slave_, &t);
    cfmakeraw(&t);
    tcsetattr(slave_, TCSANOW, &t);
  }
  ~Pty() {
    close(master_);
    close(slave_);
  }
  int master() const { return master_; }
  int slave() const { return slave_; }

 private:
  int master_ = -1, slave_ = -1;
};

std::string ReadAll(int fd) {
  std::string s;
  char buf[4096];
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    s.append(buf, static_cast<std::size_t>(n));
  }
  return s;
}

TEST(QueryTerminal, ReadsTheAnswersAndNeverWaitsLongerThanTheTimeout) {
  using namespace std::chrono_literals;
  {
    // A terminal that answers at once, with a key typed first.
    Pty pty;
    const std::string answer = "q\x1b_Gi=1311;OK\x1b\\\x1b[6;16;8t\x1b[?62;4c";
    ASSERT_EQ(write(pty.master(), answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
    std::string other;
    const auto start = std::chrono::steady_clock::now();
    const TerminalReplies r = QueryTerminal(pty.slave(), pty.slave(), 2000ms, &other);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);  // done when the attributes came
    EXPECT_TRUE(r.answered);
    EXPECT_TRUE(r.kitty);
    EXPECT_TRUE(r.sixel);
    EXPECT_EQ(r.cell_width, 8);
    EXPECT_EQ(other, "q");
    EXPECT_EQ(ReadAll(pty.master()), CapabilityQuery());
  }
  {
    // A terminal that never answers: back after the timeout, with nothing.
    Pty pty;
    std::string other;
    const auto start = std::chrono::steady_clock::now();
    const TerminalReplies r = QueryTerminal(pty.slave(), pty.slave(), 150ms, &other);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 140ms);
    EXPECT_LT(took, 1000ms);
    EXPECT_FALSE(r.answered);
    EXPECT_TRUE(other.empty());
  }
}

std::vector<std::uint8_t> Stripes() {
  std::vector<std::uint8_t> f(kScreenBytes);
  for (std::size_t i = 0; i < f.size(); ++i) f[i] = static_cast<std::uint8_t>(32 + (i % kScreenWidth) / 10);
  return f;
}

TEST(FrameWriter, EachWayPlacesItsPictureInTheBox) {
  const auto palette = testing_palette::EightBitColours<Rgb>();
  const auto frame = Stripes();
  const TerminalSize size{80, 24, 800, 480};  // cells of 10 x 20
  GraphicsChoice choice;
  {
    choice.mode = TerminalGraphics::kSixel;
    FrameWriter w(choice, Aspect::kCrt);
    std::string out;
    w.Reset(size, &out);
    EXPECT_EQ(out, "\x1b[0;48;5;16m\x1b[2J\x1b[0m");  // cleared in black
    out.clear();
    w.Draw(frame, palette, &out);
    // 613 x 460 pixels, one row spare, from column 10 of the top row.
    EXPECT_TRUE(out.starts_with("\x1b[1;10H\x1bP0;1;0q\"1;1;613;460")) << out.substr(0, 30);
    EXPECT_EQ(w.Leave(), "");
  }
  {
    choice.mode = TerminalGraphics::kKitty;
    FrameWriter w(choice, Aspect::kCrt);
    std::string out;
    w.Reset(size, &out);
    EXPECT_EQ(out, KittyDelete() + "\x1b[0;48;5;16m\x1b[2J\x1b[0m");  // the picture of the old size goes too
    out.clear();
    w.Draw(frame, palette, &out);
    EXPECT_TRUE(out.starts_with("\x1b[1;9H\x1b_Ga=T,")) << out.substr(0, 30);
    EXPECT_NE(out.find(",c=64,r=24,"), std::string::npos);
    EXPECT_EQ(w.Leave(), KittyDelete());
  }
  {
    // No pixel size from the terminal: the one it answered, else a guess.
    choice.mode = TerminalGraphics::kSixel;
    choice.cell_width = 8;
    choice.cell_height = 16;
    FrameWriter w(choice, Aspect::kCrt);
    EXPECT_EQ(w.Box({80, 24, 0, 0}), (PixelBox{9, 0, 62, 23, 490, 368}));
    choice.cell_width = choice.cell_height = 0;
    FrameWriter guess(choice, Aspect::kCrt);
    EXPECT_EQ(guess.Box({80, 24, 0, 0}), (PixelBox{9, 0, 62, 23, 613, 460}));
  }
  {
    // A mosaic: all cells the first time, none when nothing changed.
    choice.mode = TerminalGraphics::kSextant;
    choice.colours = ColourMode::kTrueColour;
    FrameWriter w(choice, Aspect::kCrt);
    std::string out;
    w.Reset(size, &out);
    out.clear();
    w.Draw(frame, palette, &out);
    EXPECT_TRUE(out.starts_with("\x1b[1;9H")) << out.substr(0, 20);
    EXPECT_GT(out.size(), 64u * 24u);
    std::string again;
    w.Draw(frame, palette, &again);
    EXPECT_EQ(again, "");
    w.Reset(size, &again);
    again.clear();
    w.Draw(frame, palette, &again);
    EXPECT_EQ(again, out);
  }
}

}  // namespace
}  // namespace pc::terminal

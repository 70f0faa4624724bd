// The terminal backend on a pseudo-terminal that the test drives itself and
// answers as a terminal would: the way of drawing chosen from the answers,
// sixel images fitted to what the terminal takes, and the mosaic in the
// shape of the terminal's cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "tests/support/programs.h"
#include "tests/support/pty_program.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using namespace testing_support;
using Screen = PtyScreen;

// With auto, the program asks the terminal first; what the terminal answers
// (or not) decides the picture, and no answer ever reaches it as a key.
TEST(Pty, AutoAsksTheTerminalAndDrawsInTheWayItAnswers) {
  const std::string query =
      "\x1b_Gi=1311,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[?1;1;0S\x1b[?2;1;0S\x1b[16t\x1b[14t\x1b[c";
  const char kAlternate[] = "\x1b[?1049h";
  const char kSextant[] = "\xf0\x9f\xac";  // U+1FB00 to U+1FB3B start so
  // Quadrants of two parts in one colour and two in the other, which only
  // the quadrant mosaic writes: U+2596 to U+259F are E2 96 96 to E2 96 9F.
  const auto quadrants = [](const std::string& s) {
    for (std::size_t at = s.find("\xe2\x96"); at != std::string::npos; at = s.find("\xe2\x96", at + 1)) {
      if (at + 2 < s.size() && static_cast<unsigned char>(s[at + 2]) >= 0x96 &&
          static_cast<unsigned char>(s[at + 2]) <= 0x9f) {
        return true;
      }
    }
    return false;
  };
  // No answer: after the short wait, a mosaic of what common fonts have
  // (quadrants), except in the terminal that draws sextants itself; Enter
  // typed during the wait is the key at the prompt.
  struct Mosaic {
    const char* term;
    bool sextants;
  };
  for (const Mosaic& m : {Mosaic{"xterm-256color", false}, Mosaic{"xterm-kitty", true}}) {
    SCOPED_TRACE(m.term);
    Program program({}, m.term, {"--display=terminal", "--terminal-graphics=auto"});
    ASSERT_TRUE(program.started());
    const auto start = Clock::now();
    ASSERT_TRUE(program.ReadUntil(query)) << program.output();
    program.Type("\r");
    ASSERT_TRUE(program.ReadUntil(kIntro)) << program.output();
    EXPECT_LT(Clock::now() - start, 5s);
    ASSERT_TRUE(program.ReadUntil(kFrameEnd)) << "no animation";
    const std::size_t first = program.output().find(kFrameEnd);
    ASSERT_TRUE(program.ReadUntil(kFrameEnd, first + 1)) << "no second frame";
    const std::string frames = program.output().substr(program.output().find(kAlternate));
    EXPECT_EQ(frames.find(kSextant) != std::string::npos, m.sextants);
    EXPECT_EQ(quadrants(frames), !m.sextants);
    program.Type("x");
    EXPECT_EQ(program.Exit(), 0);
  }
  {
    // A VT340 with 16 colour registers: sixel images of at most 16 colours.
    Program program({}, "xterm-256color", {"--display=terminal", "--terminal-graphics=auto"});
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.ReadUntil(query)) << program.output();
    program.Type("\x1b[?1;0;16S\x1b[?2;0;1000;1000S\x1b[?63;1;2;4;6c");
    ASSERT_TRUE(program.ReadUntil(kIntro)) << program.output();
    // The replies were no key: the program still waits at its prompt.
    std::this_thread::sleep_for(600ms);
    program.ReadUntil(kAlternate, 0, 1s);
    EXPECT_EQ(program.output().find(kAlternate), std::string::npos);
    program.Type("\r");
    // Images follow one another (the first, of the cleared screen, in one
    // colour); their colour registers, "#N;2;R;G;B", are at most 16.
    std::size_t most = 0, from = 0;
    for (int frame = 0; frame < 10; ++frame) {
      ASSERT_TRUE(program.ReadUntil("\x1bP0;1;0q", from)) << "no sixel image";
      const std::size_t image = program.output().find("\x1bP0;1;0q", from);
      ASSERT_TRUE(program.ReadUntil("\x1b\\", image));
      from = program.output().find("\x1b\\", image);
      const std::string sixel = program.output().substr(image, from - image);
      std::set<int> defined;
      for (std::size_t at = sixel.find('#'); at != std::string::npos; at = sixel.find('#', at + 1)) {
        const std::size_t semi = sixel.find(';', at);
        if (semi != std::string::npos && sixel.compare(semi, 3, ";2;") == 0)
          defined.insert(std::stoi(sixel.substr(at + 1)));
      }
      ASSERT_FALSE(defined.empty());
      EXPECT_LT(*defined.rbegin(), 16);
      most = std::max(most, defined.size());
    }
    EXPECT_EQ(most, 16u);
    program.Type("x");
    EXPECT_EQ(program.Exit(), 0);
  }
  {
    // Replies that come after the wait are no keys either.
    Program program({}, "xterm-256color", {"--display=terminal", "--terminal-graphics=auto"});
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.ReadUntil(kIntro)) << program.output();
    program.Type("\x1b_Gi=1311;OK\x1b\\\x1b[6;20;10t\x1b[?62;4c");
    std::this_thread::sleep_for(600ms);
    program.ReadUntil(kAlternate, 0, 1s);
    EXPECT_EQ(program.output().find(kAlternate), std::string::npos);
    program.Type("\r");
    ASSERT_TRUE(program.ReadUntil(kFrameEnd)) << "no animation";
    program.Type("x");
    EXPECT_EQ(program.Exit(), 0);
  }
}

// A sixel image larger than the terminal's largest is dropped by the
// terminal: the picture is fitted inside the size the terminal tells, and a
// terminal that tells none gets the mosaic, with the reason on one -v line.
TEST(Pty, SixelFitsTheLargestImageTheTerminalTakes) {
  struct Case {
    const char* what;
    std::string geometry_reply;
    std::string raster;  // the image's size, as its header gives it; empty: no image
    const char* verbose;
  };
  const Case cases[] = {
      // 100 x 40 cells of 10 x 20 pixels: 1000 x 780 above the last row.
      {"no limit", "\x1b[?2;0;2000;2000S", "\"1;1;1000;750#",
       "terminal graphics: sixel, 256 colour registers, at most 2000 x 2000"},
      {"at most 400 x 300", "\x1b[?2;0;400;300S", "\"1;1;400;300#",
       "terminal graphics: sixel, 256 colour registers, at most 400 x 300"},
      {"at most 900 wide", "\x1b[?2;0;900;2000S", "\"1;1;900;675#",
       "terminal graphics: sixel, 256 colour registers, at most 900 x 2000"},
      {"no geometry told", "\x1b[?2;3;0;0S", "",
       "terminal graphics: quadrant mosaic in 24-bit colour, cells of 10 x 20 pixels (the terminal has sixel but did "
       "not tell its largest image; common fonts have quadrants but no sextants); colours: COLORTERM=truecolor\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Program program({}, "xterm-256color", {"--display=terminal", "--terminal-graphics=auto", "-v"}, PLASMA_FIXED_BIN,
                    {1000, 800});
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.ReadUntil("\x1b[c")) << program.output();
    program.Type("\x1b[?1;0;256S" + c.geometry_reply + "\x1b[6;20;10t\x1b[?63;1;2;4;6c");
    ASSERT_TRUE(program.ReadUntil(kIntro)) << program.output();
    EXPECT_NE(program.output().find(c.verbose), std::string::npos) << program.output();
    EXPECT_EQ(program.output().find("terminal graphics:"), program.output().rfind("terminal graphics:"));
    program.Type("\r");
    ASSERT_TRUE(program.ReadUntil(kFrameEnd)) << "no animation";
    const std::size_t first = program.output().find(kFrameEnd);
    ASSERT_TRUE(program.ReadUntil(kFrameEnd, first + 1)) << "no second frame";
    const std::string& out = program.output();
    if (c.raster.empty()) {
      EXPECT_EQ(out.find("\x1bP"), std::string::npos);
    } else {
      // Every image of that size (the first is of the cleared screen).
      std::size_t images = 0;
      for (std::size_t at = out.find("\x1bP0;1;0q"); at != std::string::npos; at = out.find("\x1bP0;1;0q", at + 1)) {
        ++images;
        EXPECT_EQ(out.compare(at + 8, c.raster.size(), c.raster), 0) << out.substr(at + 8, 20);
      }
      EXPECT_GE(images, 1u);
    }
    program.Type("x");
    EXPECT_EQ(program.Exit(), 0);
  }
}

// The mosaic takes the shape of the cells the terminal tells (its size in
// pixels, or its replies), and stands on the monitor's black, not the
// terminal's own background.
TEST(Pty, TheMosaicTakesTheCellsShapeOnBlack) {
  struct Case {
    const char* what;
    std::pair<int, int> pixels;  // the terminal's 100 x 40 cells, where told
    std::string replies;         // to the questions of auto; none: half blocks asked for
    int left, top, width, rows;  // where the picture stands, in cells
  };
  const Case cases[] = {
      {"not told: twice as tall as wide", {0, 0}, "", 0, 1, 100, 38},
      {"cells of 8 x 20", {800, 800}, "", 0, 5, 100, 30},
      {"square cells of 10 x 10", {1000, 400}, "", 23, 0, 53, 40},
      {"a cell of 8 x 20 in a reply", {0, 0}, "\x1b[6;20;8t\x1b[?62;22c", 0, 5, 100, 30},
      {"a text area of 800 x 800 in a reply", {0, 0}, "\x1b[4;800;800t\x1b[?62;22c", 0, 5, 100, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const char* graphics = c.replies.empty() ? "--terminal-graphics=half" : "--terminal-graphics=auto";
    // plasma-tricks: its plasma fills the whole screen.
    const testing_support::ProgramEntry* tricks = nullptr;
    for (const auto* p : testing_support::AllPrograms()) {
      if (p->name == "plasma-tricks") tricks = p;
    }
    ASSERT_NE(tricks, nullptr);
    Program program({}, "xterm-256color", {"--display=terminal", graphics}, tricks->binary, c.pixels);
    ASSERT_TRUE(program.started());
    if (!c.replies.empty()) {
      ASSERT_TRUE(program.ReadUntil("\x1b[c")) << program.output();
      program.Type(c.replies);
    }
    ASSERT_TRUE(program.ReadUntil(tricks->intro.back())) << program.output();
    program.Type("\r");
    // The cells drawn in a second of frames: a glyph, or a colour other
    // than black (the first frame is all black, and a plasma has black
    // patches that move).
    int top = kRows, bottom = 0, left = kColumns, right = 0;
    Screen screen;
    std::size_t from = 0;
    for (int frame = 0; frame < 70; ++frame) {
      ASSERT_TRUE(program.ReadUntil(kFrameEnd, from)) << "no animation";
      const std::size_t end = program.output().find(kFrameEnd, from) + std::strlen(kFrameEnd);
      screen.Write(program.output().substr(from, end - from));
      from = end;
      for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
          const std::uint32_t glyph = screen.Glyph(row, column);
          const long background = screen.Background(row, column);
          if ((glyph == 0 || glyph == ' ') && background == 0) continue;
          ASSERT_NE(background, -1) << "the terminal's own background at row " << row << " column " << column;
          top = std::min(top, row);
          bottom = std::max(bottom, row + 1);
          left = std::min(left, column);
          right = std::max(right, column + 1);
        }
      }
    }
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(top, c.top);
    EXPECT_EQ(right - left, c.width);
    EXPECT_EQ(bottom - top, c.rows);
    program.Type("x");
    EXPECT_EQ(program.Exit(), 0);
  }
}

}  // namespace

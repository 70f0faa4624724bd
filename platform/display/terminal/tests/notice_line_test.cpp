// The notice in the terminal's bottom row: where the picture leaves a row
// free, written there for its time and wiped after, without touching a cell
// of the picture or where its output goes on.
#include "platform/display/terminal/notice_line.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/display/terminal/frame_writer.h"
#include "tests/support/virtual_terminal.h"

namespace pc::terminal {
namespace {

using namespace std::chrono_literals;
using Screen = testing_support::VirtualTerminal;
const NoticeLine::Clock::time_point t0{};

TEST(TerminalFreeRow, TheLastRowWhereThePictureLeavesIt) {
  struct Case {
    const char* what;
    TerminalGraphics mode;
    TerminalSize size;
    Aspect aspect;
    std::optional<int> free_row;
  };
  const Case cases[] = {
      // 100 cells of 1:2 across give a 4:3 picture 37.5 rows tall: 38 rows
      // from row 1, and row 39 free.
      {"wide enough", TerminalGraphics::kHalf, {100, 40}, Aspect::kCrt, 39},
      // 40 rows of 1:2 cells hold a picture 106 cells wide: every row.
      {"height-bound", TerminalGraphics::kHalf, {200, 40}, Aspect::kCrt, std::nullopt},
      {"sextants, square", TerminalGraphics::kSextant, {100, 40}, Aspect::kSquare, 39},
      {"square, height-bound", TerminalGraphics::kSextant, {80, 24}, Aspect::kSquare, std::nullopt},
      // A sixel picture never takes the last row: it would scroll.
      {"sixel", TerminalGraphics::kSixel, {200, 40, 2000, 800}, Aspect::kCrt, 39},
      // Kitty cells of 10 x 20 pixels: 40 rows are 800 pixels, a 4:3
      // picture 1066 wide fits 200 columns, and takes every row.
      {"kitty, height-bound", TerminalGraphics::kKitty, {200, 40, 2000, 800}, Aspect::kCrt, std::nullopt},
      {"kitty, width-bound", TerminalGraphics::kKitty, {80, 40, 800, 800}, Aspect::kCrt, 39},
  };
  for (const Case& c : cases) {
    GraphicsChoice choice;
    choice.mode = c.mode;
    const FrameWriter writer(choice, c.aspect);
    EXPECT_EQ(writer.FreeRow(c.size), c.free_row) << c.what;
  }
}

// A screen with a picture in rows 0 to 18 of 20, the cursor left in the
// middle of it with a colour set, as a mosaic's output leaves it; on the
// normal screen underneath, the cursor was at row 3, column 5.
struct Fixture {
  Screen screen{20, 40, true};
  std::string picture_rows[19];
  Fixture() {
    std::string s = "\x1b[4;6H\x1b[?1049h\x1b[0;48;2;0;0;0m\x1b[2J";
    for (int row = 0; row < 19; ++row) {
      s += "\x1b[" + std::to_string(row + 1) + ";1H" + std::string(40, static_cast<char>('a' + row % 26));
    }
    s += "\x1b[5;7H\x1b[48;2;255;0;0m";
    screen.Write(s);
    for (int row = 0; row < 19; ++row) picture_rows[row] = screen.Row(row);
  }
  void ExpectPictureKept() const {
    for (int row = 0; row < 19; ++row) EXPECT_EQ(screen.Row(row), picture_rows[row]) << row;
  }
};

TEST(NoticeLine, ShownInTheFreeRowForItsTimeThenWipedInTheSurroundsColour) {
  Fixture f;
  NoticeLine line;
  line.Show("paused", t0);
  std::string out;
  line.Update(t0, 19, 40, ColourMode::kTrueColour, false, &out);
  f.screen.Write(out);
  EXPECT_EQ(f.screen.Row(19), " paused");
  f.ExpectPictureKept();

  out.clear();
  line.Update(t0 + 600ms, 19, 40, ColourMode::kTrueColour, false, &out);
  EXPECT_EQ(out, "") << "nothing new to write";
  line.Update(t0 + NoticeLine::kShown, 19, 40, ColourMode::kTrueColour, false, &out);
  f.screen.Write(out);
  EXPECT_EQ(f.screen.Row(19), "");
  for (int column = 0; column < 40; ++column) EXPECT_EQ(f.screen.Background(19, column), 0x000000) << column;
  out.clear();
  line.Update(t0 + 2s, 19, 40, ColourMode::kTrueColour, false, &out);
  EXPECT_EQ(out, "");
}

TEST(NoticeLine, ANewerTextReplacesTheOlderAndAClearedScreenGetsItAgain) {
  Fixture f;
  NoticeLine line;
  std::string out;
  line.Show("screenshot saved: plasma-fixed-20260101-120000.png", t0);
  line.Update(t0, 19, 40, ColourMode::k256, false, &out);
  f.screen.Write(out);
  // Cut short of the last column: nothing wraps or scrolls.
  EXPECT_EQ(f.screen.Row(19), " screenshot saved: plasma-fixed-202601");
  f.ExpectPictureKept();
  out.clear();
  line.Show("35 frames a second", t0 + 100ms);
  line.Update(t0 + 100ms, 19, 40, ColourMode::k256, false, &out);
  f.screen.Write(out);
  EXPECT_EQ(f.screen.Row(19), " 35 frames a second");
  out.clear();
  f.screen.Write("\x1b[2J");
  line.Update(t0 + 200ms, 19, 40, ColourMode::k256, true, &out);
  f.screen.Write(out);
  EXPECT_EQ(f.screen.Row(19), " 35 frames a second");
  // Still shown at 100 ms + kShown less a moment, gone after.
  out.clear();
  line.Update(t0 + 100ms + NoticeLine::kShown - 1ms, 19, 40, ColourMode::k256, false, &out);
  EXPECT_EQ(out, "");
  line.Update(t0 + 100ms + NoticeLine::kShown, 19, 40, ColourMode::k256, false, &out);
  f.screen.Write(out);
  EXPECT_EQ(f.screen.Row(19), "");
}

TEST(NoticeLine, LeavingTheAlternateScreenAfterANoticeFindsTheCursorWhereItWas) {
  Fixture f;
  NoticeLine line;
  std::string out;
  line.Show("paused", t0);
  line.Update(t0, 19, 40, ColourMode::kTrueColour, false, &out);
  line.Update(t0 + NoticeLine::kShown, 19, 40, ColourMode::kTrueColour, false, &out);
  f.screen.Write(out + "\x1b[?1049lZ");
  EXPECT_EQ(f.screen.Row(3), "     Z");
}

TEST(NoticeLine, NoFreeRowNoNoticeAndARowTakenByThePictureIsLeftToIt) {
  Fixture f;
  NoticeLine line;
  std::string out;
  line.Show("paused", t0);
  line.Update(t0, std::nullopt, 40, ColourMode::kTrueColour, false, &out);
  EXPECT_EQ(out, "");
  // Shown, then the terminal grew a size where the picture takes the row:
  // the screen was cleared and redrawn, and nothing more is written.
  line.Update(t0, 19, 40, ColourMode::kTrueColour, false, &out);
  EXPECT_NE(out, "");
  out.clear();
  line.Update(t0 + 10ms, std::nullopt, 40, ColourMode::kTrueColour, true, &out);
  EXPECT_EQ(out, "");
  f.ExpectPictureKept();
}

}  // namespace
}  // namespace pc::terminal

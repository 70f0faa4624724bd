// The terminal backend on a pseudo-terminal that the test drives itself, so
// that the test decides when the terminal reads: a terminal that stops
// reading holds no run up and is drawn whole again, and every program leaves
// the terminal in text mode.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "platform/display/terminal/placement.h"
#include "tests/support/programs.h"
#include "tests/support/pty_program.h"

namespace {

using namespace std::chrono_literals;
using namespace testing_support;
using Screen = PtyScreen;

// A terminal that takes no more output holds no frame back: the frames it
// cannot take are dropped, and the program runs on at its own pace, here to
// the end of an unpaced run of many frames.
TEST(Pty, FramesTheTerminalCannotTakeAreDroppedAndTheRunGoesOn) {
  Program program({}, "xterm-256color",
                  {"--display=terminal", "--terminal-graphics=half", "--fps", "0", "--frames", "20000"});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.ReadUntil(kIntro)) << program.output();
  program.Type("\r");
  ASSERT_TRUE(program.ReadUntil(kFrameEnd, program.output().size())) << "no animation";
  // From here on the terminal reads nothing.
  EXPECT_EQ(program.Exit(std::chrono::seconds(60)), 0) << "held up by the terminal";
}

TEST(Pty, AfterTheTerminalStalledTheWholePictureIsDrawnAgain) {
  Program program;
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.ReadUntil(kIntro)) << program.output();
  program.Type("\r");
  ASSERT_TRUE(program.ReadUntil(kFrameEnd, program.output().size())) << "no animation";
  ASSERT_TRUE(program.WaitStalled());
  // Reading again: more frames come, and after them the screen shows the
  // whole picture, with nothing of a frame that was cut off.
  std::size_t from = program.output().size();
  for (int frame = 0; frame < 5; ++frame) {
    ASSERT_TRUE(program.ReadUntil(kFrameEnd, from)) << "no frame after the stall";
    from = program.output().find(kFrameEnd, from) + std::strlen(kFrameEnd);
  }
  Screen screen;
  screen.Write(program.output().substr(0, from));
  const auto place = pc::terminal::FitPicture(kColumns, kRows, pc::Aspect::kCrt);
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const bool inside = row >= place.top && row < place.top + place.height / 2 && column >= place.left &&
                          column < place.left + place.width;
      const std::uint32_t glyph = screen.Glyph(row, column);
      ASSERT_TRUE(inside ? glyph == 0x2580 : (glyph == 0 || glyph == ' '))
          << "row " << row << " column " << column << ": U+" << std::hex << glyph;
    }
  }
  program.Type("x");
  EXPECT_EQ(program.Exit(), 0);
}

// Every program leaves mode 13h for text mode before it ends: the terminal
// is back on its normal screen, cleared (of the program's lines and of what
// was there before it), with the closing lines (none for plasma-palette) at
// the top.
TEST(Pty, EveryProgramEndsInTextModeWithItsClosingLinesAtTheTop) {
  for (const testing_support::ProgramEntry* p : testing_support::AllPrograms()) {
    SCOPED_TRACE(p->name);
    Program program({}, "xterm-256color", {"--display=terminal", "--terminal-graphics=half", "--frames", "2"},
                    p->binary);
    ASSERT_TRUE(program.started());
    if (p->reads_queue()) {
      ASSERT_TRUE(program.ReadUntil(p->intro.back())) << program.output();
      program.Type("\r");
    }
    ASSERT_EQ(program.ReadToExit(), 0);
    Screen screen;
    screen.Write("output of an earlier command\r\n");
    screen.Write(program.output());
    for (int row = 0; row < kRows; ++row) {
      const std::string expected = row < static_cast<int>(p->closing.size()) ? p->closing[row] : "";
      EXPECT_EQ(screen.Row(row), expected) << "row " << row;
    }
  }
}

}  // namespace

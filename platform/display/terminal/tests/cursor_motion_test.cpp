// The bytes the encoders share: decimal numbers, and the cursor's moves from
// one written cell to the next.
#include <gtest/gtest.h>

#include <string>

#include "platform/display/terminal/bytes.h"
#include "platform/display/terminal/cursor_motion.h"

namespace pc::terminal {
namespace {

TEST(Bytes, NumbersInDecimal) {
  struct Case {
    unsigned value;
    const char* text;
  };
  const Case cases[] = {{0, "0"}, {7, "7"}, {10, "10"}, {255, "255"}, {1000, "1000"}, {4294967295u, "4294967295"}};
  for (const Case& c : cases) {
    char buffer[16];
    char* end = bytes::Number(buffer, c.value);
    EXPECT_EQ(std::string(buffer, end), c.text) << c.value;
  }
}

TEST(CursorMotion, MovesOnlyWhereTheNextCellIsNotJustRightOfTheLast) {
  // Cells written one after another, as an encoder goes through a picture:
  // the first and every new row by an absolute move, a gap in a row by a
  // move right, the next cell by none.
  struct Step {
    int row, column;
    const char* move;
  };
  const Step steps[] = {
      {2, 5, "\x1b[3;6H"}, {2, 6, ""},           {2, 9, "\x1b[2C"},        {2, 10, ""},
      {3, 0, "\x1b[4;1H"}, {3, 100, "\x1b[99C"}, {9, 100, "\x1b[10;101H"},
  };
  CursorMotion cursor;
  for (const Step& s : steps) {
    char buffer[CursorMotion::kMaxBytes];
    char* end = cursor.To(buffer, s.row, s.column);
    EXPECT_EQ(std::string(buffer, end), s.move) << s.row << "," << s.column;
  }
}

}  // namespace
}  // namespace pc::terminal

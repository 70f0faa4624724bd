#include "platform/display/shared/notice.h"

#include <gtest/gtest.h>

#include <set>

namespace pc::display {
namespace {

using namespace std::chrono_literals;

TEST(Notice, ShownForAMomentThenGoneAndReplacedByANewer) {
  NoticeBoard board;
  const NoticeBoard::Clock::time_point t0{};
  EXPECT_FALSE(board.Current(t0));
  EXPECT_FALSE(board.Left(t0));
  board.Show("paused", t0);
  EXPECT_EQ(board.Current(t0 + 1199ms), "paused");
  EXPECT_EQ(board.Left(t0 + 200ms), NoticeBoard::Clock::duration(1000ms));
  EXPECT_FALSE(board.Current(t0 + 1200ms));
  EXPECT_FALSE(board.Left(t0 + 1200ms));
  board.Show("screenshot saved: a.png", t0 + 1s);
  board.Show("35 frames a second", t0 + 2s);
  EXPECT_EQ(board.Current(t0 + 3s), "35 frames a second");
}

TEST(Notice, DrawnInTheConsoleFontWithAMargin) {
  // "_" lights the whole width of its cell in one scan line near the bottom;
  // a space lights nothing.
  const NoticePicture picture = DrawNotice(" _");
  ASSERT_EQ(picture.width, 2 * 8 + 8);
  ASSERT_EQ(picture.height, 16 + 8);
  int lit_first = 0, lit_second = 0, lit_margin = 0;
  std::set<int> rows_second;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const Argb p = picture.pixels[static_cast<std::size_t>(y * picture.width + x)];
      ASSERT_TRUE(p == 0xFFFFFFFFu || p == 0xB0000000u) << x << "," << y;
      if (p != 0xFFFFFFFFu) continue;
      if (x < 4 || x >= 20 || y < 4 || y >= 20) ++lit_margin;
      else if (x < 12) ++lit_first;
      else {
        ++lit_second;
        rows_second.insert(y);
      }
    }
  }
  EXPECT_EQ(lit_margin, 0);
  EXPECT_EQ(lit_first, 0);
  EXPECT_GE(lit_second, 6);
  EXPECT_EQ(rows_second.size(), 1u);  // one scan line of the glyph
  EXPECT_GE(*rows_second.begin(), 4 + 12);
  // Outside the PC's printable range: drawn as '?', which is not blank.
  const NoticePicture odd = DrawNotice("\x01");
  int lit = 0;
  for (const Argb p : odd.pixels) lit += p == 0xFFFFFFFFu;
  EXPECT_GT(lit, 0);
}

}  // namespace
}  // namespace pc::display

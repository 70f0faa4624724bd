/*
 * Records 90 block pictures at each of three settings, reads the file back with ReadMp4 and
 * compares it with what went in. Blocks paints a screen of known colours, and LargestError
 * measures how far a decoded picture strays from it. The recorder lives in a block of its own,
 * since it has to be destroyed before the file is read.
 */
#include "platform/capture/recorders/mp4_recorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/capture/recorders/tests/mp4_reader.h"
#include "platform/pc/default_palette.h"
#include "tests/support/default_colours.h"
#include "tests/support/recording.h"

namespace pc {
namespace {

using testing_support::ReadMp4;

using testing_support::Recording;

RecorderSettings Settings(const Recording& rec, int fps = 70, bool square = false) {
  RecorderSettings s = rec.Settings(fps);
  s.square = square;
  return s;
}

// Blocks of 40 x 25 screen pixels in colours of the default palette.
Surface Blocks(int shift) {
  Surface s{};
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      // Eight columns by eight rows number the blocks 0 to 63; shift 5 takes them to 68, still
      // under 72, so no two blocks of a picture share an index. Block (1, 1) unshifted gets 32 + 1
      // + 8 = 41.
      s[static_cast<std::size_t>(y * kScreenWidth + x)] =
          static_cast<std::uint8_t>(32 + (x / 40 + y / 25 * 8 + shift) % 72);
    }
  }
  return s;
}

// The largest difference of a colour component between the decoded picture
// and the screen scaled by (5, sy), away from the edges of the blocks where
// the halved colour resolution blurs.
int LargestError(const std::vector<std::uint32_t>& decoded, const Surface& screen, int sy) {
  int worst = 0;
  const int width = 1600;
  const auto colours = testing_support::DefaultColours();
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    const int x = static_cast<int>(i) % width, y = static_cast<int>(i) / width;
    // Skips 8 pixels at each side of a block: with sy 6, a block of 200 x 150 keeps x 8 to 191 and
    // y 8 to 141.
    if (x % 200 < 8 || x % 200 > 191 || y % (25 * sy) < 8 || y % (25 * sy) > 25 * sy - 9) continue;
    const std::uint32_t c = colours[screen[static_cast<std::size_t>(y / sy * kScreenWidth + x / 5)]];
    const int want[3] = {static_cast<int>(c >> 16), static_cast<int>(c >> 8 & 0xFF), static_cast<int>(c & 0xFF)};
    const int got[3] = {static_cast<int>(decoded[i] >> 16 & 0xFF), static_cast<int>(decoded[i] >> 8 & 0xFF),
                        static_cast<int>(decoded[i] & 0xFF)};
    for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(want[k] - got[k]));
  }
  return worst;
}

TEST(Mp4Recorder, EveryFrameAtTheTrueRateInWholePixelsPlayableInABrowser) {
  struct Case {
    int fps;
    bool square;
    int height, rate_num, rate_den;
  };
  // 35043 / 500 is 70.086 frames a second, expected for 70 and 0 alike.
  for (const Case& c :
       {Case{70, false, 1200, 35043, 500}, Case{0, true, 1000, 35043, 500}, Case{50, false, 1200, 50, 1}}) {
    Recording rec("mp4");
    const int frames = 90;
    {
      Mp4Recorder recorder(Settings(rec, c.fps, c.square), rec.messages);
      ASSERT_TRUE(recorder.recording()) << rec.Messages();
      for (int i = 0; i < frames; ++i) recorder.FrameComplete(Blocks(i < frames - 1 ? 0 : 5), DefaultPalette());
      EXPECT_EQ(recorder.frames(), static_cast<std::uint64_t>(frames));
    }
    EXPECT_EQ(rec.Messages(), "");
    std::string error;
    auto mp4 = ReadMp4(rec.path, &error);
    ASSERT_TRUE(mp4) << error;
    EXPECT_EQ(mp4->codec, "h264");
    EXPECT_EQ(mp4->pixel_format, "yuv420p");
    EXPECT_EQ(mp4->width, 1600);
    // LargestError finds the screen row as y / sy, so a taller picture would index past the
    // surface: a wrong height ends the test here.
    ASSERT_EQ(mp4->height, c.height);
    EXPECT_EQ(mp4->rate_num, c.rate_num) << c.fps;
    EXPECT_EQ(mp4->rate_den, c.rate_den) << c.fps;
    EXPECT_EQ(mp4->frames, frames);
    // 90 frames last 1.284 seconds at 35043 / 500 and 1.8 at 50.
    EXPECT_NEAR(mp4->duration, frames * static_cast<double>(c.rate_den) / c.rate_num, 0.002);
    EXPECT_TRUE(mp4->index_first);
    const int sy = c.square ? 5 : 6;
    EXPECT_LE(LargestError(mp4->first, Blocks(0), sy), 6) << c.fps;
    // One frame after a change of the whole picture is coarser.
    EXPECT_LE(LargestError(mp4->last, Blocks(5), sy), 12) << c.fps;
  }
}

}  // namespace
}  // namespace pc

namespace pc {
namespace {}  // namespace
}  // namespace pc

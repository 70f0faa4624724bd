#include "platform/capture/recorders/webp_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include <filesystem>
#include <fstream>

#include "platform/capture/recorders/tests/webp_reader.h"
#include "platform/pc/default_palette.h"
#include "tests/support/default_colours.h"
#include "tests/support/recording.h"

namespace pc {
namespace {

using testing_support::ReadWebp;

using testing_support::Recording;

// The colours of the screen, 0xRRGGBB for each of the 256 indices.
using Colours = std::array<std::uint32_t, 256>;

// The power-on colours, with index 7 as (63, 0, 31) sets it: FF007Dh.
Colours WithSeven() {
  Colours c = testing_support::DefaultColours();
  c[7] = 0xFF007D;
  return c;
}

// The picture as the file should show it: each byte in its colour, every
// screen pixel scale.x by scale.y pixels of the canvas.
std::vector<std::uint32_t> Shown(const Surface& frame, const Colours& colours, PixelScale scale = {}) {
  const int width = kScreenWidth * scale.x;
  std::vector<std::uint32_t> out(static_cast<std::size_t>(width * kScreenHeight * scale.y));
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int x = static_cast<int>(i) % width / scale.x, y = static_cast<int>(i) / width / scale.y;
    out[i] = 0xFF000000u | colours[frame[static_cast<std::size_t>(y * kScreenWidth + x)]];
  }
  return out;
}

TEST(WebpRecorder, StoresEveryFrameExactlyInTheRectangleThatChanged) {
  Recording rec("webp");
  Palette palette = DefaultPalette();
  Surface frame{};
  struct Stored {
    Surface frame;
    Colours colours;  // what the palette given shows, written out apart from it
  };
  std::vector<Stored> shown;
  {
    WebpRecorder recorder(rec.Settings(), rec.messages);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 31 / 7);
    recorder.FrameComplete(frame, palette);  // 1: the whole screen, 14 ms
    shown.push_back({frame, testing_support::DefaultColours()});
    recorder.FrameComplete(frame, palette);  // 2: no change, 15 ms more for frame 1
    frame[31 * 320 + 41] = 1;
    frame[33 * 320 + 45] = 2;
    recorder.FrameComplete(frame, palette);  // 3: from (40, 30), even, to (45, 33)
    shown.push_back({frame, testing_support::DefaultColours()});
    palette[7] = {63, 0, 31};
    recorder.FrameComplete(frame, palette);  // 4: new colours, the whole screen
    shown.push_back({frame, WithSeven()});
    frame[63999] = 0;
    recorder.FrameComplete(frame, palette);  // 5: one pixel, at even (318, 198)
    shown.push_back({frame, WithSeven()});
    EXPECT_EQ(recorder.frames(), 5u);
    recorder.Finish();
    EXPECT_FALSE(recorder.recording());
    recorder.Finish();
  }
  EXPECT_EQ(rec.Messages(), "");

  std::string error;
  auto webp = ReadWebp(rec.path, &error);
  ASSERT_TRUE(webp) << error;
  EXPECT_EQ(webp->width, 320);
  EXPECT_EQ(webp->height, 200);
  EXPECT_EQ(webp->loop_count, 0);
  ASSERT_EQ(webp->frames.size(), 4u);
  struct Expected {
    int left, top, width, height, duration, timestamp;
  };
  const Expected expected[] = {
      {0, 0, 320, 200, 29, 29},
      {40, 30, 6, 4, 14, 43},
      {0, 0, 320, 200, 14, 57},
      {318, 198, 2, 2, 14, 71},
  };
  for (std::size_t i = 0; i < webp->frames.size(); ++i) {
    const auto& f = webp->frames[i];
    const auto& e = expected[i];
    EXPECT_EQ((std::vector<int>{f.left, f.top, f.width, f.height}),
              (std::vector<int>{e.left, e.top, e.width, e.height}))
        << i;
    EXPECT_EQ(f.duration, e.duration) << i;
    EXPECT_EQ(f.timestamp, e.timestamp) << i;
    EXPECT_FALSE(f.blend) << i;
    EXPECT_FALSE(f.dispose) << i;
    EXPECT_EQ(f.canvas, Shown(shown[i].frame, shown[i].colours)) << i;
  }
  // Index 1 of the default palette is the BIOS's blue (0, 0, 42): 0000AAh.
  EXPECT_EQ(webp->frames[1].canvas[31 * 320 + 41], 0xFF0000AAu);
  // Index 7 in its new colours (63, 0, 31): FF007Dh. Byte 2 of the screen is 2 * 31 / 7 = 8, byte 1 is 4.
  const auto at = static_cast<std::size_t>(std::find(frame.begin(), frame.end(), 7) - frame.begin());
  ASSERT_LT(at, frame.size());
  EXPECT_EQ(webp->frames[2].canvas[at], 0xFFFF007Du);
}

TEST(WebpRecorder, FrameNStartsWithinAMillisecondOfItsTime) {
  struct Case {
    int fps;
    double rate;
  };
  for (const Case& c : {Case{70, 70.086}, Case{0, 70.086}, Case{60, 60.0}, Case{2000, 2000.0}}) {
    Recording rec("webp");
    const int frames = 1500;
    {
      WebpRecorder recorder(rec.Settings(c.fps), rec.messages);
      Surface frame{};
      for (int i = 0; i < frames; ++i) {
        frame[static_cast<std::size_t>(i % 64000)] = static_cast<std::uint8_t>(i % 251 + 1);
        recorder.FrameComplete(frame, DefaultPalette());
      }
    }
    auto webp = ReadWebp(rec.path);
    ASSERT_TRUE(webp) << c.fps;
    ASSERT_FALSE(webp->frames.empty());
    // Every stored frame shows for some time; at the rates where every frame
    // is stored, frame n starts within a millisecond of n / rate.
    int start = 0;
    for (std::size_t n = 0; n < webp->frames.size(); ++n) {
      const auto& f = webp->frames[n];
      EXPECT_GE(f.duration, 1) << c.fps << " frame " << n;
      if (c.rate < 100) {
        EXPECT_NEAR(start, static_cast<double>(n) * 1000.0 / c.rate, 1.0) << c.fps << " frame " << n;
      }
      start += f.duration;
      EXPECT_EQ(f.timestamp, start) << n;
    }
    EXPECT_NEAR(start, frames * 1000.0 / c.rate, 1.0) << c.fps;
    if (c.rate < 100) {
      EXPECT_EQ(webp->frames.size(), static_cast<std::size_t>(frames)) << c.fps;
    } else {
      // At 2000 a second every even frame would show for 0 ms and gives way
      // to the next; the last one shows for 1 ms.
      EXPECT_EQ(webp->frames.size(), static_cast<std::size_t>(frames / 2 + 1)) << c.fps;
    }
  }
}

TEST(WebpRecorder, TheCrtShapeScalesEveryPixelFiveAcrossAndSixDown) {
  Recording rec("webp");
  Surface frame{};
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 7 / 3);
  Surface second = frame;
  second[1 * 320 + 3] = 200;
  {
    WebpRecorder recorder(rec.Settings(70, CaptureAspect::kCrt), rec.messages);
    recorder.FrameComplete(frame, DefaultPalette());
    recorder.FrameComplete(second, DefaultPalette());
  }
  auto webp = ReadWebp(rec.path);
  ASSERT_TRUE(webp);
  EXPECT_EQ(webp->width, 1600);
  EXPECT_EQ(webp->height, 1200);
  ASSERT_EQ(webp->frames.size(), 2u);
  EXPECT_EQ(webp->frames[0].canvas, Shown(frame, testing_support::DefaultColours(), {5, 6}));
  EXPECT_EQ(webp->frames[1].canvas, Shown(second, testing_support::DefaultColours(), {5, 6}));
  // Pixel (3, 1) starts a rectangle at (2, 0) on the screen: (10, 0) here.
  EXPECT_EQ(
      (std::vector<int>{webp->frames[1].left, webp->frames[1].top, webp->frames[1].width, webp->frames[1].height}),
      (std::vector<int>{10, 0, 10, 12}));
}

}  // namespace
}  // namespace pc

/*
 * Tests the GIF recorder by writing real files and reading them back with ReadGif, and tests
 * FrameDelays and ChangedRect by themselves. The expected files follow from three behaviours: an
 * unchanged frame adds its time to the frame before, changed pixels are stored as their bounding
 * rectangle, and a change of palette stores the whole screen. Each recorder lives in an inner
 * block, so that its file is complete before it is read.
 */
#include "platform/capture/recorders/gif_recorder.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>

#include "platform/capture/recorders/tests/gif_reader.h"
#include "platform/pc/default_palette.h"
#include "tests/support/default_colours.h"
#include "tests/support/recording.h"

namespace pc {
namespace {

using testing_support::ReadGif;

// One object supplies the whole run, because the delays depend on the frames that went before.
std::vector<unsigned> Delays(int fps, int count) {
  FrameDelays delays(fps);
  std::vector<unsigned> out;
  for (int i = 0; i < count; ++i) out.push_back(delays.Next());
  return out;
}

// Each delay is the step between frame ends rounded to the nearest hundredth, halves up. At 70 a
// second the ends 1.43, 2.86, 4.29 and 5.71 become 1, 3, 4 and 6, hence 1, 2, 1, 2; at 200 the
// ends 0.5, 1, 1.5 and 2 give 1, 0, 1, 0. A rate of 0 is paced like 70.
TEST(FrameDelays, FollowTheRateWithoutDrift) {
  struct Case {
    int fps;
    std::vector<unsigned> first;
  };
  // At 70 frames a second: seven frames to ten hundredths.
  for (const Case& c :
       {Case{70, {1, 2, 1, 2, 1, 2, 1, 1, 2}}, Case{0, {1, 2, 1, 2, 1, 2, 1, 1, 2}}, Case{50, {2, 2, 2, 2}},
        Case{100, {1, 1, 1}}, Case{30, {3, 4, 3, 3, 4, 3}}, Case{200, {1, 0, 1, 0}}, Case{1, {100, 100}}}) {
    EXPECT_EQ(Delays(c.fps, static_cast<int>(c.first.size())), c.first) << c.fps;
  }
  // Every second of frames adds up to a second, however long the run.
  for (int fps : {70, 0, 30, 60, 200}) {
    const int rate = fps > 0 ? fps : 70;
    const auto d = Delays(fps, rate * 1000);
    // Samples 11 of the 1000 seconds, from 0 to 970; a rounding error that builds up would show in
    // the later sums.
    for (int second = 0; second < 1000; second += 97) {
      const auto from = d.begin() + second * rate;
      EXPECT_EQ(std::accumulate(from, from + rate, 0u), 100u) << fps << " second " << second;
    }
  }
}

TEST(ChangedRect, BoundsEveryChangedByte) {
  struct Case {
    std::vector<int> changed;  // offsets
    std::optional<Rect> rect;
  };
  // An offset is row * 320 + column. The bytes at (10, 5) and (3, 20) give left 3, top 5, width 10
  // - 3 + 1 = 8 and height 20 - 5 + 1 = 16, so the left edge need not come from the top row.
  const std::vector<Case> cases = {
      {{}, std::nullopt},
      {{0}, Rect{0, 0, 1, 1}},
      {{63999}, Rect{319, 199, 1, 1}},
      {{5 * 320 + 10, 20 * 320 + 3}, Rect{3, 5, 8, 16}},
      {{7 * 320, 7 * 320 + 319}, Rect{0, 7, 320, 1}},
      {{0, 63999}, Rect{0, 0, 320, 200}},
      {{100 * 320 + 50, 101 * 320 + 40, 102 * 320 + 60}, Rect{40, 100, 21, 3}},
  };
  for (const auto& c : cases) {
    Surface before{}, after{};
    before.fill(9);
    after.fill(9);
    for (int at : c.changed) after[static_cast<std::size_t>(at)] = 10;
    EXPECT_EQ(ChangedRect(before, after), c.rect) << c.changed.size();
  }
}

using testing_support::Recording;

// Sets a colour the way a program does on a VGA: the index first, then red, green and blue in that
// order, each from 0 to 63.
void SetColour(Machine& m, std::uint8_t index, Rgb6 c) {
  m.PortOut(kPortDacWriteIndex, index);
  m.PortOut(kPortDacData, c.r);
  m.PortOut(kPortDacData, c.g);
  m.PortOut(kPortDacData, c.b);
}

TEST(GifRecorder, StoresChangedRectanglesPalettesAndDelays) {
  Recording rec;
  Machine m;
  m.SetMode(kModeGraphics);
  std::vector<Surface> shown;  // what the screen shows at each stored frame
  {
    GifRecorder recorder({rec.path, "prog", 70, false}, rec.messages);
    for (std::size_t i = 0; i < m.frame_buffer.size(); ++i) m.frame_buffer[i] = static_cast<std::uint8_t>(i * 31 / 7);
    recorder.FrameComplete(m);  // 1: the whole screen, delay 1
    shown.push_back(m.frame_buffer);
    recorder.FrameComplete(m);  // 2: no change, adds 2 to frame 1
    m.frame_buffer[30 * 320 + 40] = 1;
    m.frame_buffer[32 * 320 + 45] = 2;
    recorder.FrameComplete(m);  // 3: a 6 x 3 rectangle, delay 1
    shown.push_back(m.frame_buffer);
    SetColour(m, 7, {63, 0, 31});
    // No index changes here. The whole screen is stored all the same, because pixels outside a
    // smaller rectangle would keep their old colours.
    recorder.FrameComplete(m);  // 4: new colours, the whole screen, delay 2
    shown.push_back(m.frame_buffer);
    // A local table serves a single image, so even this one-pixel frame has to carry the changed
    // colours again.
    m.frame_buffer[63999] = 0;
    recorder.FrameComplete(m);  // 5: one byte, still in the new colours, delay 1
    shown.push_back(m.frame_buffer);
    m.SetMode(kModeGraphics);   // back to the first colours, a black screen
    recorder.FrameComplete(m);  // 6: delay 2
    shown.push_back(m.frame_buffer);
    recorder.FrameComplete(m);  // 7
    recorder.FrameComplete(m);  // 8
    EXPECT_EQ(recorder.frames(), 8u);
    EXPECT_TRUE(recorder.recording());
    recorder.Finish();
    EXPECT_FALSE(recorder.recording());
    // A second call must change nothing; the messages and the file are checked after it.
    recorder.Finish();
  }
  EXPECT_EQ(rec.Messages(), "");

  std::string error;
  auto gif = ReadGif(rec.path, &error);
  ASSERT_TRUE(gif) << error;
  EXPECT_EQ(gif->width, 320);
  EXPECT_EQ(gif->height, 200);
  // GIF gives the pixel's width over its height as (n + 15) / 64: 38 stands for 53 / 64 = 0.828,
  // the closest step to a CRT pixel's 5 / 6.
  EXPECT_EQ(gif->aspect_byte, 38);
  EXPECT_TRUE(gif->global_table);
  // A loop count of 0 means that the animation repeats for ever.
  EXPECT_EQ(gif->loop_count, 0);
  // Eight calls leave five frames, since calls 2, 7 and 8 change nothing.
  ASSERT_EQ(gif->frames.size(), 5u);

  // The power-on colours, written out apart from the platform's table, and
  // the same with index 7 as (63, 0, 31) sets it: FF007Dh.
  testing_support::ColourTable power_on{};
  const auto rgb = testing_support::DefaultColours();
  for (std::size_t n = 0; n < 256; ++n) {
    power_on[n] = {static_cast<std::uint8_t>(rgb[n] >> 16), static_cast<std::uint8_t>(rgb[n] >> 8),
                   static_cast<std::uint8_t>(rgb[n])};
  }
  testing_support::ColourTable changed = power_on;
  changed[7] = {0xFF, 0x00, 0x7D};
  struct Expected {
    Rect rect;
    bool local;
    const testing_support::ColourTable& colours;
    int delay;
  };
  // The eight calls last 1, 2, 1, 2, 1, 2, 1 and 1. The first frame takes 1 + 2 for calls 1 and 2,
  // the last one 2 + 1 + 1 for calls 6 to 8, and the last is back on the global table because
  // SetMode restored the first colours.
  const Expected expected[] = {
      {{0, 0, 320, 200}, false, power_on, 3},         {{40, 30, 6, 3}, false, power_on, 1},
      {{0, 0, 320, 200}, true, changed, 2},           {{319, 199, 1, 1}, true, changed, 1},
      {{0, 0, 320, 200}, false, power_on, 2 + 1 + 1},
  };
  for (std::size_t i = 0; i < gif->frames.size(); ++i) {
    const auto& f = gif->frames[i];
    EXPECT_EQ(f.rect, expected[i].rect) << i;
    EXPECT_EQ(f.local_table, expected[i].local) << i;
    for (std::size_t n = 0; n < 256; ++n) {
      const auto got = f.colours[n], want = expected[i].colours[n];
      EXPECT_TRUE(got == want) << "frame " << i << ", colour " << n << ": " << int{got.r} << " " << int{got.g} << " "
                               << int{got.b} << " for " << int{want.r} << " " << int{want.g} << " " << int{want.b};
    }
    EXPECT_EQ(f.delay, expected[i].delay) << i;
    EXPECT_EQ(f.disposal, DISPOSE_DO_NOT) << i;
    EXPECT_EQ(f.picture, shown[i]) << i;
  }
}

TEST(GifRecorder, ALongStillSpreadsItsTimeOverFramesOfTheLongestDelay) {
  Recording rec;
  Machine m;
  m.SetMode(kModeGraphics);
  m.frame_buffer[0] = 5;
  {
    GifRecorder recorder({rec.path, "prog", 1, false}, rec.messages);
    for (int i = 0; i < 700; ++i) recorder.FrameComplete(m);  // 700 s at one frame a second
  }
  auto gif = ReadGif(rec.path);
  ASSERT_TRUE(gif);
  // Each call adds 100 hundredths and GIF's delay field ends at 65535, so 655 calls fit into the
  // first frame (65500) and the other 45 go to a second one (4500).
  ASSERT_EQ(gif->frames.size(), 2u);
  EXPECT_EQ(gif->frames[0].delay, 65500);
  EXPECT_EQ(gif->frames[1].delay, 4500);
  // Nothing changed, but the extra time needs an image to carry it, so a single pixel is stored
  // again.
  EXPECT_EQ(gif->frames[1].rect, (Rect{0, 0, 1, 1}));
  EXPECT_EQ(gif->frames[1].picture, m.frame_buffer);
}

TEST(GifRecorder, ShowsProgressOnlyWhenAsked) {
  for (bool progress : {false, true}) {
    Recording rec;
    Machine m;
    m.SetMode(kModeGraphics);
    {
      GifRecorder recorder({rec.path, "prog", 70, progress}, rec.messages);
      for (int i = 0; i < 150; ++i) {
        // Each call changes a new byte, so none is folded into the frame before and 210 calls
        // store 210 frames.
        m.frame_buffer[static_cast<std::size_t>(i)] = 1;
        recorder.FrameComplete(m);
      }
      recorder.EndProgressLine();  // before other output
      for (int i = 150; i < 210; ++i) {
        m.frame_buffer[static_cast<std::size_t>(i)] = 1;
        recorder.FrameComplete(m);
      }
      recorder.EndProgressLine();  // the line is complete already
    }
    // Progress shows at 70, 140 and 210. The first EndProgressLine brings the line up to 150 and
    // ends it; the second repeats the 210 already shown and adds the line end.
    const std::string line = "\rprog: recording '" + rec.path + "': ";
    EXPECT_EQ(rec.Messages(), progress ? line + "70 frames" + line + "140 frames" + line + "150 frames\n" + line +
                                             "210 frames" + line + "210 frames\n"
                                       : "");
    auto gif = ReadGif(rec.path);
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->frames.size(), 210u);
  }
}

}  // namespace
}  // namespace pc

namespace pc {
namespace {

TEST(GifRecorder, AboveAHundredFramesASecondNoFrameShowsForNoTime) {
  Recording rec;
  Machine m;
  m.SetMode(kModeGraphics);
  {
    GifRecorder recorder({rec.path, "prog", 200, false}, rec.messages);
    for (int i = 0; i < 9; ++i) {
      // A step of 330 is one row and ten columns, so change i lands at column 10 * i of row i.
      m.frame_buffer[static_cast<std::size_t>(i * 330)] = 7;  // every frame changes
      recorder.FrameComplete(m);
    }
  }
  auto gif = ReadGif(rec.path);
  ASSERT_TRUE(gif);
  // At 200 a second the delays are 1, 0, 1, 0, ...: each frame of 0 gives way
  // to the next one, whose picture holds both changes.
  std::vector<int> delays;
  for (const auto& f : gif->frames) delays.push_back(f.delay);
  // The nine calls last 1, 0, 1, 0, 1, 0, 1, 0 and 1; the four of no time merge into their
  // successors, which leaves five frames.
  EXPECT_EQ(delays, (std::vector<int>{1, 1, 1, 1, 1}));
  // Frames 2 and 3 changed (10, 1) and (20, 2).
  EXPECT_EQ(gif->frames[1].rect, (Rect{10, 1, 11, 2}));
  EXPECT_EQ(gif->frames.back().picture, m.frame_buffer);
}

}  // namespace
}  // namespace pc

namespace pc {
namespace {

TEST(GifRecorder, TheCrtShapeScalesEveryPixelFiveAcrossAndSixDown) {
  Recording rec;
  Machine m;
  m.SetMode(kModeGraphics);
  for (std::size_t i = 0; i < m.frame_buffer.size(); ++i) m.frame_buffer[i] = static_cast<std::uint8_t>(i * 7 / 3);
  std::vector<Surface> shown;
  {
    RecorderSettings settings{rec.path, "prog", 70, false, CaptureAspect::kCrt};
    GifRecorder recorder(settings, rec.messages);
    recorder.FrameComplete(m);
    shown.push_back(m.frame_buffer);
    m.frame_buffer[2 * 320 + 3] = 200;
    recorder.FrameComplete(m);
    shown.push_back(m.frame_buffer);
  }
  auto gif = ReadGif(rec.path);
  ASSERT_TRUE(gif);
  EXPECT_EQ(gif->width, 1600);
  EXPECT_EQ(gif->height, 1200);
  EXPECT_EQ(gif->aspect_byte, 0);  // square pixels now
  ASSERT_EQ(gif->frames.size(), 2u);
  // Pixel (3, 2) starts at (3 * 5, 2 * 6) and covers 5 x 6 pixels of the file.
  EXPECT_EQ(gif->frames[1].rect, (Rect{15, 12, 5, 6}));
  for (std::size_t f = 0; f < 2; ++f) {
    // Mismatches are counted, so that a failure gives one line per frame and not up to 1,920,000.
    std::size_t wrong = 0;
    for (std::size_t p = 0; p < gif->frames[f].canvas.size(); ++p) {
      // Maps a pixel of the file back to the screen: p = 19215 is column 15 of row 12, which gives
      // x = 3 and y = 2.
      const std::size_t x = p % 1600 / 5, y = p / 1600 / 6;
      wrong += gif->frames[f].canvas[p] != shown[f][y * 320 + x];
    }
    EXPECT_EQ(wrong, 0u) << f;
  }
}

}  // namespace
}  // namespace pc

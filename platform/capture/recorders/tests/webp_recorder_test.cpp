#include "platform/capture/recorders/webp_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>

#include "platform/pc/default_palette.h"
#include "platform/capture/recorders/tests/webp_reader.h"
#include "tests/support/run_program.h"

namespace pc {
namespace {

using testing_support::ReadWebp;

struct Recording {
  std::string path = testing_support::TempDir() + "/r.webp";
  std::FILE* messages = std::tmpfile();
  ~Recording() { std::fclose(messages); }
  std::string Messages() const {
    std::fflush(messages);
    std::rewind(messages);
    std::string text;
    for (int c; (c = std::fgetc(messages)) != EOF;) text.push_back(static_cast<char>(c));
    return text;
  }
  RecorderSettings Settings(int fps = 70, CaptureAspect aspect = CaptureAspect::kExact) const {
    RecorderSettings s{path, "prog", fps, false, aspect};
    s.free_space = {};
    return s;
  }
};

// The picture as the file should show it: each byte through the palette,
// every screen pixel scale.x by scale.y pixels of the canvas.
std::vector<std::uint32_t> Shown(const Surface& frame, const Palette& palette, PixelScale scale = {}) {
  const int width = kScreenWidth * scale.x;
  std::vector<std::uint32_t> out(static_cast<std::size_t>(width * kScreenHeight * scale.y));
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int x = static_cast<int>(i) % width / scale.x, y = static_cast<int>(i) / width / scale.y;
    const Rgb6 c = palette[frame[static_cast<std::size_t>(y * kScreenWidth + x)]];
    out[i] = 0xFF000000u | std::uint32_t{Scale6To8(c.r)} << 16 | std::uint32_t{Scale6To8(c.g)} << 8 | Scale6To8(c.b);
  }
  return out;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WebpRecorder, StoresEveryFrameExactlyInTheRectangleThatChanged) {
  Recording rec;
  Palette palette = DefaultPalette();
  Surface frame{};
  struct Stored {
    Surface frame;
    Palette palette;
  };
  std::vector<Stored> shown;
  {
    WebpRecorder recorder(rec.Settings(), rec.messages);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 31 / 7);
    recorder.FrameComplete(frame, palette);  // 1: the whole screen, 14 ms
    shown.push_back({frame, palette});
    recorder.FrameComplete(frame, palette);  // 2: no change, 15 ms more for frame 1
    frame[31 * 320 + 41] = 1;
    frame[33 * 320 + 45] = 2;
    recorder.FrameComplete(frame, palette);  // 3: from (40, 30), even, to (45, 33)
    shown.push_back({frame, palette});
    palette[7] = {63, 0, 31};
    recorder.FrameComplete(frame, palette);  // 4: new colours, the whole screen
    shown.push_back({frame, palette});
    frame[63999] = 0;
    recorder.FrameComplete(frame, palette);  // 5: one pixel, at even (318, 198)
    shown.push_back({frame, palette});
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
    EXPECT_EQ((std::vector<int>{f.left, f.top, f.width, f.height}), (std::vector<int>{e.left, e.top, e.width, e.height}))
        << i;
    EXPECT_EQ(f.duration, e.duration) << i;
    EXPECT_EQ(f.timestamp, e.timestamp) << i;
    EXPECT_FALSE(f.blend) << i;
    EXPECT_FALSE(f.dispose) << i;
    EXPECT_EQ(f.canvas, Shown(shown[i].frame, shown[i].palette)) << i;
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
    Recording rec;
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
  Recording rec;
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
  EXPECT_EQ(webp->frames[0].canvas, Shown(frame, DefaultPalette(), {5, 6}));
  EXPECT_EQ(webp->frames[1].canvas, Shown(second, DefaultPalette(), {5, 6}));
  // Pixel (3, 1) starts a rectangle at (2, 0) on the screen: (10, 0) here.
  EXPECT_EQ((std::vector<int>{webp->frames[1].left, webp->frames[1].top, webp->frames[1].width,
                              webp->frames[1].height}),
            (std::vector<int>{10, 0, 10, 12}));
}

TEST(WebpRecorder, WithoutAFrameWhatTheNameHeldStays) {
  Recording rec;
  { WebpRecorder recorder(rec.Settings(), rec.messages); }
  EXPECT_FALSE(std::filesystem::exists(rec.path));
  EXPECT_EQ(rec.Messages(), "prog: no frame was recorded: '" + rec.path + "' not written\n");

  Recording again;
  std::ofstream(again.path) << "keep";
  { WebpRecorder recorder(again.Settings(), again.messages); }
  EXPECT_EQ(Contents(again.path), "keep");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(std::filesystem::path(again.path).parent_path()),
                          std::filesystem::directory_iterator{}),
            1);
}

TEST(WebpRecorder, AWriteErrorIsReportedOnceAndTheRunGoesOn) {
  Recording rec;
  RecorderSettings settings = rec.Settings();
  settings.path = "/dev/full";
  WebpRecorder recorder(settings, rec.messages);
  Surface frame{};
  for (int i = 0; i < 400; ++i) {
    frame[static_cast<std::size_t>(i * 97)] = static_cast<std::uint8_t>(i);
    recorder.FrameComplete(frame, DefaultPalette());
  }
  EXPECT_FALSE(recorder.recording());
  recorder.Finish();
  EXPECT_EQ(rec.Messages(), "prog: recording stopped: cannot write '/dev/full': No space left on device\n");
}

// A file that grows past what it may hold (the limit of the process on the
// size of a file, as a full disk would) fails its write: the file that had
// the name keeps its bytes and no new file is left beside it.
TEST(WebpRecorder, AFailedWriteKeepsTheFileThatWasThere) {
  Recording rec;
  std::ofstream(rec.path) << "keep";
  const std::string messages = testing_support::TempDir() + "/messages";
  const int status = testing_support::InChildWithFileLimit(100000, [&] {
    std::FILE* out = std::fopen(messages.c_str(), "w");
    {
      WebpRecorder recorder(rec.Settings(), out);
      Surface frame{};
      for (int i = 0; i < 200 && recorder.recording(); ++i) {
        for (std::size_t p = 0; p < frame.size(); ++p) frame[p] = static_cast<std::uint8_t>(p * 13 + i * 7 + p / 320 * i);
        recorder.FrameComplete(frame, DefaultPalette());
      }
    }
    std::fclose(out);
    return 0;
  });
  ASSERT_EQ(status, 0);
  EXPECT_EQ(Contents(messages), "prog: recording stopped: cannot write '" + rec.path + "': File too large\n");
  EXPECT_EQ(Contents(rec.path), "keep");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(rec.path).parent_path())) {
    names.push_back(e.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"r.webp"});
}

TEST(WebpRecorder, StopsWithAValidFileWhenTheDiskIsNearlyFull) {
  Recording rec;
  std::uint64_t free = std::uint64_t{100} << 20;
  auto settings = rec.Settings();
  settings.free_space = [&free](const std::string&) { return std::optional<std::uint64_t>(free); };
  WebpRecorder recorder(settings, rec.messages);
  Surface frame{};
  for (int i = 0; i < 40; ++i) {
    if (i == 20) free = std::uint64_t{63} << 20;
    frame[static_cast<std::size_t>(i)] = 3;
    recorder.FrameComplete(frame, DefaultPalette());
  }
  EXPECT_FALSE(recorder.recording());
  EXPECT_EQ(recorder.frames(), 32u);  // the room is looked at every 16 frames
  EXPECT_EQ(rec.Messages(),
            "prog: recording stopped: only 63 MB left on its file system; '" + rec.path + "' holds 32 frames\n");
  auto webp = ReadWebp(rec.path);
  ASSERT_TRUE(webp);
  EXPECT_EQ(webp->frames.size(), 32u);
}

// Stopped for room, the file could not be completed either: one line, the
// one that says so.
TEST(WebpRecorder, AStopWhoseFileCannotBeCompletedSaysOnlyThat) {
  Recording rec;
  RecorderSettings settings = rec.Settings();
  settings.path = "/dev/full";
  settings.free_space = [](const std::string&) { return std::optional<std::uint64_t>(1 << 20); };
  WebpRecorder recorder(settings, rec.messages);
  Surface frame{};
  for (int i = 0; i < 20; ++i) {
    // The frames are small enough to stay in the buffer until the end.
    frame[static_cast<std::size_t>(i)] = 1;
    recorder.FrameComplete(frame, DefaultPalette());
  }
  EXPECT_FALSE(recorder.recording());
  EXPECT_EQ(rec.Messages(), "prog: recording stopped: cannot write '/dev/full': No space left on device\n");
}

}  // namespace
}  // namespace pc

// What every recorder promises, whatever its format: a file that is complete
// or not there at all, the colours of the screen, one line for a failure, and
// a folder left as it was when the file cannot be completed.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/capture/recorders/recorder.h"
#include "platform/pc/machine.h"
#include "tests/support/default_colours.h"
#include "tests/support/recording.h"
#include "tests/support/run_program.h"
#include "tests/support/spawn.h"
#ifdef PLASMA_HAVE_GIF
#include "platform/capture/recorders/gif_recorder.h"
#include "platform/capture/recorders/tests/gif_reader.h"
#endif
#ifdef PLASMA_HAVE_WEBP
#include "platform/capture/recorders/tests/webp_reader.h"
#include "platform/capture/recorders/webp_recorder.h"
#endif
#ifdef PLASMA_HAVE_MP4
#include "platform/capture/recorders/mp4_recorder.h"
#include "platform/capture/recorders/tests/mp4_reader.h"
#endif

namespace pc {
namespace {

using testing_support::ReadFile;
using testing_support::Recording;

// A recording read back by its format's own library.
struct ReadBack {
  int frames = 0;
  int width = 0, height = 0;
  std::vector<std::uint32_t> first;  // the first picture as 0xRRGGBB, row after row
};

struct Format {
  std::string extension;
  // The largest difference of a colour component from the screen's: lossy
  // formats are off by a few steps.
  int tolerance;
  std::function<std::optional<ReadBack>(const std::string& path, std::string* error)> read;
  // The format's recorder, whatever the name ends in (/dev/full, say).
  std::function<std::unique_ptr<Recorder>(const RecorderSettings&, std::FILE*)> make;
};

void PrintTo(const Format& format, std::ostream* out) { *out << format.extension; }

template <typename R>
std::unique_ptr<Recorder> Make(const RecorderSettings& settings, std::FILE* messages) {
  return std::make_unique<R>(settings, messages);
}

std::vector<Format> Formats() {
  std::vector<Format> formats;
#ifdef PLASMA_HAVE_GIF
  formats.push_back({"gif", 0,
                     [](const std::string& path, std::string* error) -> std::optional<ReadBack> {
                       auto gif = testing_support::ReadGif(path, error);
                       if (!gif) return std::nullopt;
                       ReadBack r{static_cast<int>(gif->frames.size()), gif->width, gif->height, {}};
                       if (!gif->frames.empty()) {
                         const auto& f = gif->frames.front();
                         for (std::uint8_t index : f.canvas) {
                           const auto c = f.colours[index];
                           r.first.push_back(std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b);
                         }
                       }
                       return r;
                     },
                     Make<GifRecorder>});
#endif
#ifdef PLASMA_HAVE_WEBP
  formats.push_back({"webp", 0,
                     [](const std::string& path, std::string* error) -> std::optional<ReadBack> {
                       auto webp = testing_support::ReadWebp(path, error);
                       if (!webp) return std::nullopt;
                       ReadBack r{static_cast<int>(webp->frames.size()), webp->width, webp->height, {}};
                       if (!webp->frames.empty()) {
                         for (std::uint32_t argb : webp->frames.front().canvas) r.first.push_back(argb & 0xFFFFFFu);
                       }
                       return r;
                     },
                     Make<WebpRecorder>});
#endif
#ifdef PLASMA_HAVE_MP4
  formats.push_back({"mp4", 8,
                     [](const std::string& path, std::string* error) -> std::optional<ReadBack> {
                       auto mp4 = testing_support::ReadMp4(path, error);
                       if (!mp4) return std::nullopt;
                       return ReadBack{static_cast<int>(mp4->frames), mp4->width, mp4->height, mp4->first};
                     },
                     Make<Mp4Recorder>});
#endif
  return formats;
}

// The screen is a grid of 16 x 16 blocks of 20 x 12 pixels, block n in
// colour n, row after row.
constexpr int kBlockWidth = 20, kBlockHeight = 12;

// The screen in mode 13h with its power-on palette, showing every colour.
Machine BlocksScreen() {
  Machine m;
  m.SetMode(kModeGraphics);
  for (int y = 0; y < 16 * kBlockHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      m.frame_buffer[static_cast<std::size_t>(y * kScreenWidth + x)] =
          static_cast<std::uint8_t>(y / kBlockHeight * 16 + x / kBlockWidth);
    }
  }
  return m;
}

// Changes the screen so that every frame differs from the one before and
// compresses badly: the file grows by many bytes a frame.
void Scramble(Machine& m, int frame) {
  std::uint32_t state = 2463534242u ^ static_cast<std::uint32_t>(frame) * 2654435761u;
  for (auto& byte : m.frame_buffer) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<std::uint8_t>(state);
  }
}

// The names in a folder.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

class RecorderContract : public testing::TestWithParam<Format> {
 protected:
  const Format& format() const { return GetParam(); }
  std::unique_ptr<Recorder> Make(const RecorderSettings& settings, std::FILE* messages) const {
    return format().make(settings, messages);
  }
};

TEST_P(RecorderContract, StoresTheScreenInThePalettesColours) {
  Recording rec(format().extension);
  {
    auto recorder = Make(rec.Settings(), rec.messages);
    ASSERT_TRUE(recorder);
    Machine m = BlocksScreen();
    for (int i = 0; i < 3; ++i) recorder->FrameComplete(m);
    recorder->Finish();
  }
  EXPECT_EQ(rec.Messages(), "");
  std::string error;
  const auto back = format().read(rec.path, &error);
  ASSERT_TRUE(back) << error;
  ASSERT_GT(back->frames, 0);
  ASSERT_EQ(back->first.size(), static_cast<std::size_t>(back->width * back->height));
  // The middle of each block.
  const int sx = back->width / kScreenWidth, sy = back->height / kScreenHeight;
  const auto colours = testing_support::DefaultColours();
  for (int n = 0; n < 256; ++n) {
    const int x = (n % 16 * kBlockWidth + kBlockWidth / 2) * sx, y = (n / 16 * kBlockHeight + kBlockHeight / 2) * sy;
    const std::uint32_t got = back->first[static_cast<std::size_t>(y * back->width + x)];
    const std::uint32_t want = colours[static_cast<std::size_t>(n)];
    for (int shift : {16, 8, 0}) {
      EXPECT_NEAR(static_cast<int>(got >> shift & 0xFF), static_cast<int>(want >> shift & 0xFF), format().tolerance)
          << "colour " << n << ": " << std::hex << got << " for " << want;
    }
  }
}

TEST_P(RecorderContract, WithoutAFrameWhatTheNameHeldStays) {
  struct Case {
    const char* held;  // nullptr: nothing had the name
  };
  for (const Case& c : {Case{nullptr}, Case{"keep"}}) {
    Recording rec(format().extension);
    if (c.held) std::ofstream(rec.path) << c.held;
    {
      auto recorder = Make(rec.Settings(), rec.messages);
      ASSERT_TRUE(recorder);
      EXPECT_EQ(recorder->frames(), 0u);
    }
    EXPECT_EQ(rec.Messages(), "prog: no frame was recorded: '" + rec.path + "' not written\n");
    if (c.held) {
      EXPECT_EQ(ReadFile(rec.path), c.held);
      EXPECT_EQ(Names(rec.folder), std::set<std::string>{"r." + format().extension});
    } else {
      EXPECT_EQ(Names(rec.folder), std::set<std::string>{});
    }
  }
}

TEST_P(RecorderContract, AWriteErrorIsReportedOnceAndStopsTheRecording) {
  Recording rec(format().extension);
  struct Case {
    std::string path;
    std::string reason;
  };
  const std::string missing = rec.folder + "/no/such/folder." + format().extension;
  for (const Case& c : {Case{"/dev/full", "No space left on device"}, Case{missing, "No such file or directory"}}) {
    Recording run(format().extension);
    RecorderSettings settings = run.Settings();
    settings.path = c.path;
    {
      auto recorder = Make(settings, run.messages);
      ASSERT_TRUE(recorder);
      Machine m = BlocksScreen();
      for (int i = 0; i < 200 && recorder->recording(); ++i) {
        Scramble(m, i);
        recorder->FrameComplete(m);
      }
      EXPECT_FALSE(recorder->recording()) << c.path;
      recorder->Finish();
    }
    EXPECT_EQ(run.Messages(), "prog: recording stopped: cannot write '" + c.path + "': " + c.reason + "\n");
  }
  EXPECT_FALSE(std::filesystem::exists(rec.folder + "/no"));
}

TEST_P(RecorderContract, StopsWithAValidFileWhenTheDiskIsNearlyFull) {
  // The room is looked at every 16 frames, and the recording stops at the
  // first look that finds less than the 64 MB kept free.
  struct Case {
    std::uint64_t before, after;  // bytes free
    int change_at;                // before this frame
    std::uint64_t frames;         // stored
    const char* left;
  };
  const Case cases[] = {
      {std::uint64_t{65} << 20, std::uint64_t{10} << 20, 3, 16, "10 MB"},
      {std::uint64_t{100} << 20, std::uint64_t{63} << 20, 20, 32, "63 MB"},
      {std::uint64_t{1} << 30, std::uint64_t{5} << 20, 20, 32, "5 MB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    Recording rec(format().extension);
    std::uint64_t free = c.before;
    RecorderSettings settings = rec.Settings();
    settings.free_space = [&free](const std::string&) { return std::optional<std::uint64_t>(free); };
    {
      auto recorder = Make(settings, rec.messages);
      ASSERT_TRUE(recorder);
      Machine m = BlocksScreen();
      for (int i = 0; i < 60 && recorder->recording(); ++i) {
        if (i == c.change_at) free = c.after;
        m.frame_buffer[static_cast<std::size_t>(i)] = 3;
        recorder->FrameComplete(m);
      }
      EXPECT_FALSE(recorder->recording());
      EXPECT_EQ(recorder->frames(), c.frames);
    }
    EXPECT_EQ(rec.Messages(), "prog: recording stopped: only " + std::string(c.left) + " left on its file system; '" +
                                  rec.path + "' holds " + std::to_string(c.frames) + " frames\n");
    std::string error;
    const auto back = format().read(rec.path, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->frames, static_cast<int>(c.frames));
    EXPECT_EQ(Names(rec.folder), std::set<std::string>{"r." + format().extension});
  }
}

// Stopped for room, the file could not be completed either: one line, the
// one that says so.
TEST_P(RecorderContract, AStopWhoseFileCannotBeCompletedSaysOnlyThat) {
  Recording rec(format().extension);
  RecorderSettings settings = rec.Settings();
  settings.path = "/dev/full";
  settings.free_space = [](const std::string&) { return std::optional<std::uint64_t>(1 << 20); };
  {
    auto recorder = Make(settings, rec.messages);
    ASSERT_TRUE(recorder);
    // Frames small enough to stay in the buffers until the file is completed.
    Machine m;
    m.SetMode(kModeGraphics);
    for (int i = 0; i < 20; ++i) {
      m.frame_buffer[static_cast<std::size_t>(i)] = 1;
      recorder->FrameComplete(m);
    }
    EXPECT_FALSE(recorder->recording());
  }
  EXPECT_EQ(rec.Messages(), "prog: recording stopped: cannot write '/dev/full': No space left on device\n");
}

// Records `frames` scrambled frames to `rec` in a child process whose files
// may grow to `limit` bytes at most (no limit: 0), and returns what the
// recorder said.
std::string RecordInChild(const Format& format, const Recording& rec, int frames, std::uint64_t limit) {
  const std::string messages = testing_support::TempDir() + "/messages";  // apart from the recording's folder
  const int status = testing_support::InChildWithFileLimit(limit ? limit : ~std::uint64_t{0}, [&] {
    std::FILE* out = std::fopen(messages.c_str(), "w");
    if (!out) return 3;
    {
      auto recorder = format.make(rec.Settings(), out);
      if (!recorder) return 4;
      Machine m = BlocksScreen();
      for (int i = 0; i < frames && recorder->recording(); ++i) {
        Scramble(m, i);
        recorder->FrameComplete(m);
      }
      recorder->Finish();
    }
    std::fclose(out);
    return 0;
  });
  EXPECT_EQ(status, 0);
  return ReadFile(messages);
}

// A file that grows past what it may hold (the limit of the process on the
// size of a file, as a full disk would stop it) fails its write, in the
// middle of the recording or only with its last bytes, when the file is
// completed: one line says so, and the folder is as it was, the file that had
// the name with its bytes and nothing beside it.
TEST_P(RecorderContract, AFailedWriteLeavesTheFolderAsItWas) {
  constexpr int kFrames = 40;
  // The size of the complete file, made once without a limit.
  Recording whole(format().extension);
  ASSERT_EQ(RecordInChild(format(), whole, kFrames, 0), "");
  const auto size = std::filesystem::file_size(whole.path);
  ASSERT_GT(size, 200000u);

  struct Case {
    const char* what;
    std::uint64_t limit;
    const char* held;  // nullptr: nothing had the name
  };
  const Case cases[] = {
      {"in the middle", 100000, "keep"},
      {"in the middle", 100000, nullptr},
      {"at the end", size - 1, "keep"},
      {"at the end", size - 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (c.held ? ", over a file" : ", a new name"));
    Recording rec(format().extension);
    if (c.held) std::ofstream(rec.path) << c.held;
    EXPECT_EQ(RecordInChild(format(), rec, kFrames, c.limit),
              "prog: recording stopped: cannot write '" + rec.path + "': File too large\n");
    if (c.held) {
      EXPECT_EQ(ReadFile(rec.path), c.held);
      EXPECT_EQ(Names(rec.folder), std::set<std::string>{"r." + format().extension});
    } else {
      EXPECT_EQ(Names(rec.folder), std::set<std::string>{});
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, RecorderContract, testing::ValuesIn(Formats()),
                         [](const testing::TestParamInfo<Format>& info) { return info.param.extension; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RecorderContract);

}  // namespace
}  // namespace pc

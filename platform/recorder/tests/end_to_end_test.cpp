// --record on the built plasma-fixed, run headless as a user would.
#include <gtest/gtest.h>
#include <gif_lib.h>
#include <signal.h>

#include <filesystem>
#include <thread>

#include "plasma-fixed/plasma_fixed.h"
#include "platform/default_palette.h"
#include "platform/recorder/tests/gif_reader.h"
#include "tests/support/run_program.h"
#include "tests/support/spawn.h"
#include "video/video.h"

namespace pc {
namespace {

using testing_support::DecodedGif;
using testing_support::ReadGif;

// Checks that the stored frames are the program's frames 1, 2, ... in order
// (a frame equal to the one before adds no picture of its own), all in the
// default palette, and returns how many program frames they stand for.
int ExpectPlasmaFrames(const DecodedGif& gif) {
  InitVideo();
  const auto table = plasma_fixed::BuildSineTable();
  const auto colours = testing_support::Scaled(DefaultPalette());
  Surface previous{};
  int frame = 0;
  for (std::size_t i = 0; i < gif.frames.size(); ++i) {
    Surface expected{};
    do {
      expected.fill(0);
      plasma_fixed::DrawFrame(table, static_cast<std::int16_t>(++frame), expected);
    } while (i > 0 && expected == previous);
    previous = expected;
    const auto& f = gif.frames[i];
    EXPECT_EQ(f.picture, expected) << "stored frame " << i << " program frame " << frame;
    EXPECT_FALSE(f.local_table) << i;
    EXPECT_EQ(f.colours, colours) << i;
    EXPECT_EQ(f.disposal, DISPOSE_DO_NOT) << i;
    // After the first, only the square of the plasma changes.
    if (i > 0) {
      EXPECT_LE(f.rect.left + f.rect.width, plasma_fixed::kSquare) << i;
      EXPECT_LE(f.rect.top + f.rect.height, plasma_fixed::kSquare) << i;
    }
  }
  return frame;
}

int TotalDelay(const DecodedGif& gif) {
  int total = 0;
  for (const auto& f : gif.frames) {
    EXPECT_GE(f.delay, 1);
    total += f.delay;
  }
  return total;
}

TEST(Record, EveryFrameWithItsColoursAndTheDelaysOfThePacing) {
  struct Case {
    const char* fps;
    int frames;
    int hundredths;
  };
  // 70 frames a second, and unpaced as if at 70.
  for (const Case& c : {Case{"70", 70, 100}, Case{"0", 140, 200}, Case{"50", 25, 50}}) {
    const std::string path = testing_support::TempDir() + "/plasma.gif";
    auto r = testing_support::Run(PLASMA_FIXED_BIN, {"--display=none", "--fps", c.fps, "--frames",
                                                     std::to_string(c.frames), "--record", path});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(testing_support::Lines(r.out).size(), 9u);
    std::string error;
    auto gif = ReadGif(path, &error);
    ASSERT_TRUE(gif) << error;
    EXPECT_EQ(gif->width, 320);
    EXPECT_EQ(gif->height, 200);
    EXPECT_EQ(gif->loop_count, 0);
    EXPECT_EQ(gif->frames.at(0).rect, (Rect{0, 0, 320, 200}));
    EXPECT_EQ(ExpectPlasmaFrames(*gif), c.frames) << c.fps;
    EXPECT_EQ(TotalDelay(*gif), c.hundredths) << c.fps;
  }
}

TEST(Record, ARunCutByASignalLeavesAValidFile) {
  for (int sig : {SIGTERM, SIGINT}) {
    const std::string path = testing_support::TempDir() + "/cut.gif";
    testing_support::Process run(PLASMA_FIXED_BIN, {"--display=none", "--fps", "70", "--record", path});
    // Wait for the first full screen and a few more frames on disk.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The recording grows in a new file beside the name until it is complete.
    const auto size = [&path] {
      std::uintmax_t bytes = 0;
      std::error_code ec;
      for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path(), ec)) {
        const auto n = e.file_size(ec);
        if (!ec) bytes += n;
      }
      return bytes;
    };
    while (size() < 40000 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(size(), 40000u);
    run.Signal(sig);
    auto r = run.Wait();
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 128 + sig);
    EXPECT_EQ(r.err, "");
    std::string error;
    auto gif = ReadGif(path, &error);
    ASSERT_TRUE(gif) << error;
    EXPECT_EQ(gif->loop_count, 0);
    EXPECT_GE(gif->frames.size(), 3u);
    ExpectPlasmaFrames(*gif);
  }
}

TEST(Record, AFileThatCannotBeWrittenIsReportedAndTheProgramRunsOn) {
  const std::string missing = testing_support::TempDir() + "/missing/x.gif";
  for (const auto& [path, reason] : {std::pair<std::string, std::string>{missing, "No such file or directory"},
                                     {"/dev/full", "No space left on device"}}) {
    auto r = testing_support::Run(PLASMA_FIXED_BIN, {"--display=none", "--frames", "20", "--record", path});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(testing_support::Lines(r.out).size(), 9u) << r.out;
    EXPECT_EQ(r.err, "plasma-fixed: recording stopped: cannot write '" + path + "': " + reason + "\n");
  }
}

}  // namespace
}  // namespace pc

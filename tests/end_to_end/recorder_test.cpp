// --record on the built plasma-fixed, run headless as a user would.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <thread>

#include "plasma-fixed/plasma_fixed.h"
#include "platform/capture/recorders/tests/gif_reader.h"
#ifdef PLASMA_TEST_WEBP
#include "platform/capture/recorders/tests/webp_reader.h"
#endif
#ifdef PLASMA_TEST_MP4
#include "platform/capture/recorders/tests/mp4_reader.h"
#endif
#include "tests/support/default_colours.h"
#include "tests/support/run_program.h"
#include "tests/support/spawn.h"
#include "video/video.h"

namespace pc {
namespace {

// The recordings this build makes, as its messages list them.
#if defined(PLASMA_HAVE_WEBP) && defined(PLASMA_HAVE_MP4)
constexpr const char* kRecordings = ".gif, .webp or .mp4";
#elif defined(PLASMA_HAVE_WEBP)
constexpr const char* kRecordings = ".gif or .webp";
#elif defined(PLASMA_HAVE_MP4)
constexpr const char* kRecordings = ".gif or .mp4";
#else
constexpr const char* kRecordings = ".gif";
#endif

using testing_support::DecodedGif;
using testing_support::ReadGif;

// Checks that the stored frames are the program's frames 1, 2, ... in order
// (a frame equal to the one before adds no picture of its own), all in the
// default palette, and returns how many program frames they stand for.
int ExpectPlasmaFrames(const DecodedGif& gif) {
  InitVideo();
  const auto table = plasma_fixed::BuildSineTable();
  testing_support::ColourTable colours{};
  const auto rgb = testing_support::DefaultColours();
  for (std::size_t n = 0; n < 256; ++n) {
    colours[n] = {static_cast<std::uint8_t>(rgb[n] >> 16), static_cast<std::uint8_t>(rgb[n] >> 8),
                  static_cast<std::uint8_t>(rgb[n])};
  }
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
    auto r = testing_support::Run(
        PLASMA_FIXED_BIN, {"--display=none", "--fps", c.fps, "--frames", std::to_string(c.frames), "--record", path});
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

// The stored bytes of all files in the folder of `path`: a recording grows in
// a new file beside its name until it is complete.
std::uintmax_t BytesBeside(const std::string& path) {
  std::uintmax_t bytes = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path(), ec)) {
    const auto n = e.file_size(ec);
    if (!ec) bytes += n;
  }
  return bytes;
}

std::string UntilInterrupted(const std::string& path) {
  return "plasma-fixed: recording to '" + path +
         "' until the program ends or is interrupted (--frames N stops it after N frames)\n";
}

// Whether the file is complete for its kind, read back by its own library.
std::string Complete(const std::string& path) {
  std::string error;
  if (path.ends_with(".gif")) {
    auto gif = ReadGif(path, &error);
    if (!gif) return error;
    if (gif->frames.size() < 3) return "only " + std::to_string(gif->frames.size()) + " frames";
    ExpectPlasmaFrames(*gif);
    return "";
  }
#ifdef PLASMA_TEST_WEBP
  if (path.ends_with(".webp")) {
    auto webp = testing_support::ReadWebp(path, &error);
    if (!webp) return error;
    return webp->frames.size() < 3 ? "only " + std::to_string(webp->frames.size()) + " frames" : "";
  }
#endif
#ifdef PLASMA_TEST_MP4
  if (path.ends_with(".mp4")) {
    auto mp4 = testing_support::ReadMp4(path, &error);
    if (!mp4) return error;
    return mp4->frames < 3 ? "only " + std::to_string(mp4->frames) + " frames" : "";
  }
#endif
  return "no reader for " + path;
}

TEST(Record, ARunCutByASignalLeavesAValidFile) {
  std::vector<std::string> names = {"cut.gif"};
#ifdef PLASMA_TEST_WEBP
  names.push_back("cut.webp");
#endif
#ifdef PLASMA_TEST_MP4
  names.push_back("cut.mp4");
#endif
  for (const std::string& name : names) {
    for (int sig : {SIGTERM, SIGINT, SIGQUIT}) {
      const std::string path = testing_support::TempDir() + "/" + name;
      testing_support::Process run(PLASMA_FIXED_BIN, {"--display=none", "--fps", "70", "--record", path});
      // Wait for the first full screen and a few more frames on disk.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (BytesBeside(path) < 40000 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ASSERT_GE(BytesBeside(path), 40000u) << name;
      run.Signal(sig);
      auto r = run.Wait();
      ASSERT_FALSE(r.timed_out);
      // SIGQUIT ends the run by the signal itself, once the file is complete.
      EXPECT_EQ(r.exit_code, 128 + sig) << name;
      EXPECT_EQ(r.signal, sig == SIGQUIT ? SIGQUIT : 0) << name;
      EXPECT_EQ(r.err, UntilInterrupted(path)) << name;
      EXPECT_EQ(Complete(path), "") << name << " after signal " << sig;
      // Nothing is left beside it.
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()),
                              std::filesystem::directory_iterator{}),
                1)
          << name;
    }
  }
}

#ifdef PLASMA_TEST_WEBP
TEST(Record, WebpHoldsEveryFrameExactlyAtTheTrueRate) {
  struct Case {
    std::vector<std::string> options;
    int width, height;
    int scale_x, scale_y;
  };
  for (const Case& c : {Case{{}, 320, 200, 1, 1}, Case{{"--capture-aspect=crt"}, 1600, 1200, 5, 6}}) {
    const std::string path = testing_support::TempDir() + "/plasma.webp";
    std::vector<std::string> args = {"--display=none", "--frames", "140", "--record", path};
    args.insert(args.end(), c.options.begin(), c.options.end());
    auto r = testing_support::Run(PLASMA_FIXED_BIN, args);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string error;
    auto webp = testing_support::ReadWebp(path, &error);
    ASSERT_TRUE(webp) << error;
    EXPECT_EQ(webp->width, c.width);
    EXPECT_EQ(webp->height, c.height);
    EXPECT_EQ(webp->loop_count, 0);

    // Stored frame i is the program's frame k (a frame equal to the one
    // before adds no picture of its own) and starts within a millisecond of
    // (k - 1) / 70.086 s.
    InitVideo();
    const auto table = plasma_fixed::BuildSineTable();
    std::array<std::uint32_t, 256> argb = testing_support::DefaultColours();
    for (auto& c : argb) c |= 0xFF000000u;
    Surface previous{};
    int frame = 0, start = 0;
    for (std::size_t i = 0; i < webp->frames.size(); ++i) {
      Surface expected{};
      do {
        expected.fill(0);
        plasma_fixed::DrawFrame(table, static_cast<std::int16_t>(++frame), expected);
      } while (i > 0 && expected == previous);
      previous = expected;
      EXPECT_NEAR(start, (frame - 1) * 1000.0 / 70.086, 1.0) << "stored frame " << i;
      start += webp->frames[i].duration;
      std::size_t wrong = 0;
      for (std::size_t p = 0; p < webp->frames[i].canvas.size(); ++p) {
        const int x = static_cast<int>(p) % c.width / c.scale_x, y = static_cast<int>(p) / c.width / c.scale_y;
        wrong += webp->frames[i].canvas[p] != argb[expected[static_cast<std::size_t>(y * 320 + x)]];
      }
      EXPECT_EQ(wrong, 0u) << "stored frame " << i << ", program frame " << frame;
    }
    EXPECT_EQ(frame, 140);
    EXPECT_NEAR(start, 140 * 1000.0 / 70.086, 1.0);
  }
}
#endif

#ifdef PLASMA_TEST_MP4
TEST(Record, Mp4HasEveryFrameAtTheTrueRate) {
  struct Case {
    std::vector<std::string> options;
    int height, rate_num, rate_den;
  };
  for (const Case& c : {Case{{}, 1200, 35043, 500}, Case{{"--aspect=square", "--fps", "60"}, 1000, 60, 1}}) {
    const std::string path = testing_support::TempDir() + "/plasma.mp4";
    std::vector<std::string> args = {"--display=none", "--frames", "75", "--record", path};
    args.insert(args.end(), c.options.begin(), c.options.end());
    auto r = testing_support::Run(PLASMA_FIXED_BIN, args);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string error;
    auto mp4 = testing_support::ReadMp4(path, &error);
    ASSERT_TRUE(mp4) << error;
    EXPECT_EQ(mp4->width, 1600);
    EXPECT_EQ(mp4->height, c.height);
    EXPECT_EQ(mp4->rate_num, c.rate_num);
    EXPECT_EQ(mp4->rate_den, c.rate_den);
    EXPECT_EQ(mp4->frames, 75);
    EXPECT_EQ(mp4->pixel_format, "yuv420p");
    EXPECT_TRUE(mp4->index_first);
  }
}
#endif

TEST(Record, AFileThatCannotBeWrittenIsNamedBeforeTheProgramStarts) {
  const std::string dir = testing_support::TempDir();
  std::filesystem::create_directory(dir + "/folder.gif");
  ASSERT_EQ(mkfifo((dir + "/pipe.gif").c_str(), 0600), 0);
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"--record", dir + "/missing/x.gif"}, "cannot record to '" + dir + "/missing/x.gif': No such file or directory"},
      {{"--record", dir + "/folder.gif"}, "cannot record to '" + dir + "/folder.gif': Is a directory"},
      {{"--record", dir + "/pipe.gif"}, "cannot record to '" + dir + "/pipe.gif': not a regular file"},
      {{"--record", dir + "/x.avi"},
       "cannot record to '" + dir + "/x.avi': a recording is a " + std::string(kRecordings) + " file"},
      {{"--screenshot", dir + "/x.gif"}, "cannot write screenshot '" + dir + "/x.gif': a screenshot is a .png file"},
      {{"--screenshot", dir + "/x.png", "--record", dir + "/./x.png.gif"}, ""},
      {{"--capture-dir", "/dev/null"}, "--capture-dir '/dev/null' is not a folder"},
      {{"--capture-dir", "/proc/x"}, "--capture-dir '/proc/x' cannot be made: No such file or directory"},
      {{"--capture-dir", dir + "/shots/new"}, ""},  // made by the hot keys when they first save
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--display=none", "--frames", "20"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = testing_support::Run(PLASMA_FIXED_BIN, args, std::chrono::seconds(20));
    ASSERT_FALSE(r.timed_out);
    if (c.error.empty()) {
      EXPECT_EQ(r.exit_code, 0) << r.err;
      continue;
    }
    EXPECT_EQ(r.exit_code, 2) << c.error;
    EXPECT_EQ(r.out, "") << c.error;  // the program did not start
    EXPECT_EQ(r.err, "plasma-fixed: " + c.error + "\n");
  }
}

// A write that fails while recording (the file grows past the size limit of
// the process, as a full disk would stop it): one line, the program runs on,
// and the folder is as it was: the file that had the name keeps what it held,
// and nothing is left beside it.
TEST(Record, AFailedWriteIsReportedOnceAndKeepsTheOldFile) {
  std::vector<std::string> names = {"x.gif"};
#ifdef PLASMA_TEST_WEBP
  names.push_back("x.webp");
#endif
#ifdef PLASMA_TEST_MP4
  names.push_back("x.mp4");
#endif
  for (const std::string& name : names) {
    const std::string dir = testing_support::TempDir();
    const std::string path = dir + "/" + name;
    std::ofstream(path) << "keep";
    auto r = testing_support::Run("/bin/sh", {"-c", "ulimit -f 100; exec \"$0\" \"$@\"", PLASMA_FIXED_BIN,
                                              "--display=none", "--frames", "300", "--record", path});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(testing_support::Lines(r.out).size(), 9u) << r.out;
    EXPECT_EQ(r.err, "plasma-fixed: recording stopped: cannot write '" + path + "': File too large\n");
    EXPECT_EQ(testing_support::ReadFile(path), "keep") << name;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator{}), 1)
        << name;
  }
}

}  // namespace
}  // namespace pc

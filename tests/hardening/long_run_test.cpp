// Each program for 70000 frames headless: past the 16-bit wrap of its frame
// counter and, for the two square programs, far into the frames whose table
// indices come out negative. The last frame must equal the pure frame
// function's, and the memory must not grow with the number of frames.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "plasma-array/plasma_array.h"
#include "plasma-fixed/plasma_fixed.h"
#include "plasma-palette/plasma_palette.h"
#include "plasma-tricks/plasma_tricks.h"
#include "tests/support/headless_run.h"
#include "tests/support/programs.h"
#include "tests/support/run_program.h"
#include "video/video.h"

namespace {

using Pixels = std::vector<std::uint8_t>;

constexpr int kLongRun = 70000;

struct Outcome {
  testing_support::RunResult run;
  Pixels last_frame;
};

using testing_support::ProgramEntry;

// A run stopped by --frames: it ends on its own, with the program's whole text.
Outcome RunFrames(const ProgramEntry& program, int frames) {
  const auto shot =
      testing_support::RunHeadless(program.binary, {"--frames", std::to_string(frames)}, std::chrono::minutes(10));
  EXPECT_EQ(testing_support::Lines(shot.run.out), program.Text()) << program.name << " --frames " << frames;
  return {shot.run, shot.pixels()};
}

template <typename Draw>
Pixels Frame(Draw draw) {
  auto s = std::make_unique<pc::Surface>();
  draw(*s);
  return {s->begin(), s->end()};
}

// The frame counter of the square programs is signed 16-bit.
std::int16_t Signed16(int frame) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(frame)); }

void ExpectFlatMemory(const ProgramEntry& program, const testing_support::RunResult& long_run) {
  // The short run is long enough for the sanitizers' own pools (the fake
  // stacks of use-after-return) to be filled as far as the long run fills
  // them; after 1000 frames they were not always, and the difference came
  // close to the slack below on a loaded machine.
  // The peak counts the shared libraries' pages as well, and how many of
  // those a run maps around each page it touches depends on what the page
  // cache holds at that moment: on a loaded machine two runs of the same
  // frames differed by 1.6 MB. The larger of two short runs is the measure.
  const auto first = RunFrames(program, 7000).run;
  const auto second = RunFrames(program, 7000).run;
  ASSERT_EQ(first.exit_code, 0);
  ASSERT_EQ(second.exit_code, 0);
  const auto& short_run = first.max_rss_kb >= second.max_rss_kb ? first : second;
  // The same program after ten times as many frames: a few pages of slack
  // for the allocator, nothing that grows with the frames (16 bytes a frame
  // over the 63000 more frames would pass it). Under AddressSanitizer its
  // fake stacks still grow by up to a megabyte more on a loaded machine.
#ifdef __SANITIZE_ADDRESS__
  constexpr long kSlackKb = 2048;
#else
  constexpr long kSlackKb = 1024;
#endif
  EXPECT_LE(long_run.max_rss_kb, short_run.max_rss_kb + kSlackKb) << program.name;
}

class LongRun : public testing::Test {
 protected:
  void SetUp() override { InitVideo(); }
};

TEST_F(LongRun, PlasmaArray) {
  const auto o = RunFrames(testing_support::PlasmaArray(), kLongRun);
  ASSERT_FALSE(o.run.timed_out);
  ASSERT_EQ(o.run.exit_code, 0) << o.run.err;
  EXPECT_EQ(o.run.err, "");
  const auto table = plasma_array::BuildSineTable();
  EXPECT_EQ(o.last_frame, Frame([&](pc::Surface& s) { plasma_array::DrawFrame(table, Signed16(kLongRun), s); }));
  ExpectFlatMemory(testing_support::PlasmaArray(), o.run);
}

TEST_F(LongRun, PlasmaFixed) {
  const auto o = RunFrames(testing_support::PlasmaFixed(), kLongRun);
  ASSERT_EQ(o.run.exit_code, 0) << o.run.err;
  EXPECT_EQ(o.run.err, "");
  const auto table = plasma_fixed::BuildSineTable();
  EXPECT_EQ(o.last_frame, Frame([&](pc::Surface& s) { plasma_fixed::DrawFrame(table, Signed16(kLongRun), s); }));
  ExpectFlatMemory(testing_support::PlasmaFixed(), o.run);
}

TEST_F(LongRun, PlasmaTricks) {
  const auto table = plasma_tricks::BuildSineTable();
  const Pixels first = Frame([&](pc::Surface& s) { plasma_tricks::DrawFrame(table, 1, s); });
  // Frame 65537 is drawn with the counter at 1 again.
  const auto wrapped = RunFrames(testing_support::PlasmaTricks(), 65537);
  ASSERT_EQ(wrapped.run.exit_code, 0) << wrapped.run.err;
  EXPECT_EQ(wrapped.last_frame, first);

  const auto o = RunFrames(testing_support::PlasmaTricks(), kLongRun);
  ASSERT_EQ(o.run.exit_code, 0) << o.run.err;
  EXPECT_EQ(o.run.err, "");
  EXPECT_EQ(o.last_frame,
            Frame([&](pc::Surface& s) { plasma_tricks::DrawFrame(table, static_cast<std::uint16_t>(kLongRun), s); }));
  ExpectFlatMemory(testing_support::PlasmaTricks(), o.run);
}

TEST_F(LongRun, PlasmaPalette) {
  // Headless, the port shows the release of Enter at every frame start.
  constexpr std::uint8_t kPort = 0x9C;
  const auto table = plasma_palette::BuildSineTable();
  auto surface = std::make_unique<pc::Surface>();
  plasma_palette::LoopState state;
  Pixels frame_32769;
  for (int i = 1; i <= kLongRun; ++i) {
    plasma_palette::Step(table, state, kPort, *surface);
    if (i == 32768) {
      EXPECT_EQ(state.frame, 0);
    }
    if (i == 32769) {
      EXPECT_EQ(state.frame, 2);
      frame_32769.assign(surface->begin(), surface->end());
    }
  }
  const Pixels expected(surface->begin(), surface->end());

  const auto o = RunFrames(testing_support::PlasmaPalette(), kLongRun);
  ASSERT_EQ(o.run.exit_code, 0) << o.run.err;
  EXPECT_EQ(o.run.out, "");
  EXPECT_EQ(o.run.err, "");
  EXPECT_EQ(o.last_frame, expected);
  // Frame 32769, drawn with the counter of frame 1 again.
  const auto again = RunFrames(testing_support::PlasmaPalette(), 32769);
  ASSERT_EQ(again.run.exit_code, 0);
  EXPECT_EQ(again.last_frame, frame_32769);
  ExpectFlatMemory(testing_support::PlasmaPalette(), o.run);
}

}  // namespace

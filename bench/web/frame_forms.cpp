// The frame functions of plasma-array, plasma-fixed and plasma-tricks timed in
// their plain form and in the form this build chooses (plasma-palette: its
// plain C++ steps and DrawFrame, which spells them out on x86-64), the same code natively
// and as WebAssembly (in the page that bench/web_frame_functions.py opens in
// headless Chromium). Each figure is the fastest of seven runs of consecutive
// frames, in nanoseconds a frame; one line a program and form:
//   frame <program> <form> <ns/frame>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

#include "plasma-array/plasma_array.h"
#include "plasma-fixed/plasma_fixed.h"
#include "plasma-palette/plasma_palette.h"
#include "plasma-tricks/plasma_tricks.h"
#include "video/video.h"

namespace {

// The frames of each run: enough for a run to last several milliseconds
// (the page's clock is coarse).
constexpr int kRuns = 7;

// A second of frames before the runs: in the page a function starts in the
// engine's quick first compilation and is replaced by the optimised one
// only once that is ready (later still on a busy machine).
constexpr std::chrono::milliseconds kWarmUp{1000};

template <typename Draw>
double FastestNsPerFrame(int frames, Draw draw) {
  double best = 1e30;
  std::uint16_t frame = 0;
  for (const auto start = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() - start < kWarmUp;) {
    draw(frame++);
  }
  for (int run = 0; run < kRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) draw(frame++);
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count() / frames);
  }
  return best;
}

// Keeps the compiler from dropping the frames: a byte of every run's screen.
unsigned g_sink = 0;

template <typename Table, typename DrawWith>
void Time(const char* program, const Table& table, int frames, DrawWith draw_with, video::VectorForm chosen) {
  auto surface = std::make_unique<pc::Surface>();
  for (const video::VectorForm form : {video::VectorForm::kPlain, chosen}) {
    const double ns = FastestNsPerFrame(frames, [&](std::uint16_t f) {
      draw_with(form, table, f, *surface);
      g_sink += (*surface)[f % 64000];
    });
    std::printf("frame %s %s %.0f\n", program, std::string(video::FormName(form)).c_str(), ns);
    std::fflush(stdout);
    if (form == chosen) break;
  }
}

}  // namespace

int main() {
  InitVideo();
  Time(
      "plasma-tricks", plasma_tricks::BuildSineTable(), 8000,
      [](video::VectorForm form, const plasma_tricks::SineTableType& t, std::uint16_t f, pc::Surface& s) {
        plasma_tricks::DrawFrameWith(form, t, f, s);
      },
      plasma_tricks::FrameForm());
  Time(
      "plasma-fixed", plasma_fixed::BuildSineTable(), 1000,
      [](video::VectorForm form, const plasma_fixed::SineTableType& t, std::uint16_t f, pc::Surface& s) {
        plasma_fixed::DrawFrameWith(form, t, static_cast<std::int16_t>(f), s);
      },
      plasma_fixed::FrameForm());
  Time(
      "plasma-array", plasma_array::BuildSineTable(), 300,
      [](video::VectorForm form, const plasma_array::SineTableType& t, std::uint16_t f, pc::Surface& s) {
        plasma_array::DrawFrameWith(form, t, static_cast<std::int16_t>(f), s);
      },
      plasma_array::FrameForm());
  {
    const plasma_palette::SineTableType table = plasma_palette::BuildSineTable();
    auto surface = std::make_unique<pc::Surface>();
    for (const bool plain : {true, false}) {
      std::uint16_t accumulator = plasma_palette::kAccumulatorStart;
      const double ns = FastestNsPerFrame(300, [&](std::uint16_t f) {
        const auto frame = static_cast<std::uint16_t>(2 * f + 2);
        accumulator = plain ? plasma_palette::DrawFramePlain(table, frame, accumulator, 0x1C, *surface)
                            : plasma_palette::DrawFrame(table, frame, accumulator, 0x1C, *surface);
        g_sink += (*surface)[f % 64000];
      });
      std::printf("frame plasma-palette %s %.0f\n", plain ? "plain" : "DrawFrame", ns);
    }
  }
  std::printf("done %u\n", g_sink & 1);
  return 0;
}

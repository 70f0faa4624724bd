// plasma-tricks: the table build, one frame, and the C version of the frame.
#include "bench/baseline/baseline.h"
#include "bench/bench_common.h"
#include "plasma-tricks/plasma_tricks.h"
#include "plasma-tricks/tunable.h"

namespace bench {
namespace {

// Shared by the frame benchmarks below, which each draw over what the last one left.
AlignedSurface g_surface;

void BM_TricksBuildTable(benchmark::State& state) {
  for (auto _ : state) {
    // The table is built anew in each iteration, and DoNotOptimize keeps the unused result from
    // being dropped.
    auto table = plasma_tricks::BuildSineTable();
    benchmark::DoNotOptimize(table);
  }
}
BENCHMARK(BM_TricksBuildTable);

void BM_TricksFrame(benchmark::State& state) {
  const auto table = plasma_tricks::BuildSineTable();
  // The counter is raised before drawing, so the first frame drawn is 1. Being 16 bits wide and
  // unsigned, it wraps from 65535 to 0 on long runs.
  std::uint16_t frame = 0;
  FrameLoop(state, kScreenPixels, g_surface.pixels, [&] {
    ++frame;
    plasma_tricks::DrawFrame(table, frame, g_surface.pixels);
  });
}
BENCHMARK(BM_TricksFrame);

// The form that runs while a number is changed, here at the original numbers.
void BM_TricksFrameTunable(benchmark::State& state) {
  const pc::Numbers numbers(plasma_tricks::kNumbers);
  // Lives outside the lambda, so one object serves all the frames of a run.
  plasma_tricks::TunableFrames frames;
  std::uint16_t frame = 0;
  FrameLoop(state, kScreenPixels, g_surface.pixels, [&] {
    ++frame;
    frames.Draw(numbers, frame, g_surface.pixels);
  });
}
BENCHMARK(BM_TricksFrameTunable);

// Each form, the plain one included, whatever PLASMA_VECTOR_FORM says.
const bool g_forms = RegisterForms(
    "BM_TricksFrameForm",
    {video::VectorForm::kPlain, video::VectorForm::kSse2, video::VectorForm::kAvx2, video::VectorForm::kAvx512},
    [](benchmark::State& state, video::VectorForm form) {
      const auto table = plasma_tricks::BuildSineTable();
      std::uint16_t frame = 0;
      FrameLoop(state, kScreenPixels, g_surface.pixels, [&] {
        ++frame;
        // The form is passed in explicitly, where DrawFrame above takes no form from its caller.
        plasma_tricks::DrawFrameWith(form, table, frame, g_surface.pixels);
      });
    });

// The baseline is a template argument, so each instance calls a function fixed at compile time. It
// takes raw pointers to the table and the pixels, being C.
template <auto Baseline>
void TricksFrameC(benchmark::State& state) {
  const auto table = plasma_tricks::BuildSineTable();
  std::uint16_t frame = 0;
  FrameLoop(state, kScreenPixels, g_surface.pixels, [&] {
    ++frame;
    Baseline(table.data(), frame, g_surface.pixels.data());
  });
}
void BM_TricksFrameC(benchmark::State& state) { TricksFrameC<baseline_tricks_frame>(state); }
BENCHMARK(BM_TricksFrameC);
#ifdef PLASMA_BENCH_CLANG
// The same loop around the clang build of the baseline, present only when PLASMA_BENCH_CLANG is
// defined.
void BM_TricksFrameCClang(benchmark::State& state) { TricksFrameC<clang_baseline_tricks_frame>(state); }
BENCHMARK(BM_TricksFrameCClang);
#endif

}  // namespace
}  // namespace bench

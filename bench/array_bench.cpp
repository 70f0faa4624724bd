// plasma-array: the table build, one frame, and the C version of the frame.
#include "bench/array_table.h"
#include "bench/baseline/baseline.h"
#include "bench/bench_common.h"
#include "plasma-array/plasma_array.h"
#include "plasma-array/tunable.h"
#include "platform/pc/word16.h"

namespace bench {
namespace {

// Every frame benchmark in this file draws into this one surface. It isn't cleared between runs,
// and no benchmark here reads its pixels back.
AlignedSurface g_surface;

void BM_ArrayBuildTable(benchmark::State& state) {
  for (auto _ : state) {
    // Building the table is the measured work here, so it sits inside the loop; DoNotOptimize
    // keeps the unused result from being dropped.
    auto table = plasma_array::BuildSineTable();
    benchmark::DoNotOptimize(table);
  }
}
BENCHMARK(BM_ArrayBuildTable);

void BM_ArrayFrame(benchmark::State& state) {
  // Built ahead of FrameLoop, so the timing covers the drawing alone.
  const auto table = plasma_array::BuildSineTable();
  std::int16_t frame = 0;
  FrameLoop(state, kSquarePixels, g_surface.pixels, [&] {
    // The counter steps before the draw, so a run starts with frame 1, not 0.
    frame = pc::Add16(frame, 1);
    plasma_array::DrawFrame(table, frame, g_surface.pixels);
  });
}
BENCHMARK(BM_ArrayFrame);

// The form that runs while a number is changed, here at the original numbers:
// the same frames, the numbers read at run time.
void BM_ArrayFrameTunable(benchmark::State& state) {
  const auto table = plasma_array::BuildSineTable();
  const pc::Numbers numbers(plasma_array::kNumbers);
  std::int16_t frame = 0;
  FrameLoop(state, kSquarePixels, g_surface.pixels, [&] {
    frame = pc::Add16(frame, 1);
    plasma_array::DrawTunableFrame(numbers, table, frame, g_surface.pixels);
  });
}
BENCHMARK(BM_ArrayFrameTunable);

// Each form, the plain one included, whatever PLASMA_VECTOR_FORM says.
const bool g_forms = RegisterForms("BM_ArrayFrameForm",
                                   {video::VectorForm::kPlain, video::VectorForm::kAvx2, video::VectorForm::kAvx512},
                                   [](benchmark::State& state, video::VectorForm form) {
                                     // This body runs when a registered form is measured, not at
                                     // registration, so start-up builds no table here.
                                     const auto table = plasma_array::BuildSineTable();
                                     std::int16_t frame = 0;
                                     FrameLoop(state, kSquarePixels, g_surface.pixels, [&] {
                                       frame = pc::Add16(frame, 1);
                                       plasma_array::DrawFrameWith(form, table, frame, g_surface.pixels);
                                     });
                                   });

// Baseline is a template argument, so each compiler's function gets its own instantiation with a
// direct call.
template <auto Baseline>
void ArrayFrameC(benchmark::State& state) {
  // The conversion to long double happens once, before the loop, and adds nothing to the time per
  // frame.
  const auto table = LongDoubleTable(plasma_array::BuildSineTable());
  std::int16_t frame = 0;
  FrameLoop(state, kSquarePixels, g_surface.pixels, [&] {
    frame = pc::Add16(frame, 1);
    Baseline(table.data(), frame, g_surface.pixels.data());
  });
}
void BM_ArrayFrameC(benchmark::State& state) { ArrayFrameC<baseline_array_frame>(state); }
BENCHMARK(BM_ArrayFrameC);
#ifdef PLASMA_BENCH_CLANG
// The guard matches the one in baseline.h, which declares the clang functions only under this
// macro.
void BM_ArrayFrameCClang(benchmark::State& state) { ArrayFrameC<clang_baseline_array_frame>(state); }
BENCHMARK(BM_ArrayFrameCClang);
#endif

}  // namespace
}  // namespace bench

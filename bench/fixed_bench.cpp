// plasma-fixed: the table build, one frame, and the C version of the frame.
#include "bench/baseline/baseline.h"
#include "bench/bench_common.h"
#include "plasma-fixed/plasma_fixed.h"
#include "plasma-fixed/tunable.h"
#include "platform/pc/word16.h"

namespace bench {
namespace {

// The unnamed namespace keeps this surface apart from the ones of the same name in the other
// benchmark files.
AlignedSurface g_surface;

void BM_FixedBuildTable(benchmark::State& state) {
  for (auto _ : state) {
    // The table is built anew in each iteration, since the build itself is what is measured.
    auto table = plasma_fixed::BuildSineTable();
    benchmark::DoNotOptimize(table);
  }
}
BENCHMARK(BM_FixedBuildTable);

void BM_FixedFrame(benchmark::State& state) {
  const auto table = plasma_fixed::BuildSineTable();
  std::int16_t frame = 0;
  FrameLoop(state, kSquarePixels, g_surface.pixels, [&] {
    // Stepping before the draw makes 1 the first frame of a run. The library may call this
    // function several times with different iteration counts, and each call starts again from
    // there.
    frame = pc::Add16(frame, 1);
    plasma_fixed::DrawFrame(table, frame, g_surface.pixels);
  });
}
BENCHMARK(BM_FixedFrame);

// The form that runs while a number is changed, here at the original numbers.
void BM_FixedFrameTunable(benchmark::State& state) {
  const pc::Numbers numbers(plasma_fixed::kNumbers);
  // One object serves all the frames of a run, so it is made outside the loop. Unlike the other
  // frame benchmarks here, this one passes no table: Draw gets only the numbers, the frame and the
  // surface.
  plasma_fixed::TunableFrames frames;
  std::int16_t frame = 0;
  FrameLoop(state, kSquarePixels, g_surface.pixels, [&] {
    frame = pc::Add16(frame, 1);
    frames.Draw(numbers, frame, g_surface.pixels);
  });
}
BENCHMARK(BM_FixedFrameTunable);

// Each form, the plain one included, whatever PLASMA_VECTOR_FORM says.
const bool g_forms = RegisterForms(
    "BM_FixedFrameForm",
    {video::VectorForm::kPlain, video::VectorForm::kSse2, video::VectorForm::kAvx2, video::VectorForm::kAvx512},
    [](benchmark::State& state, video::VectorForm form) {
      // Each form builds its own table before its loop and starts from frame 1, so the forms draw
      // the same sequence of frames.
      const auto table = plasma_fixed::BuildSineTable();
      std::int16_t frame = 0;
      FrameLoop(state, kSquarePixels, g_surface.pixels, [&] {
        frame = pc::Add16(frame, 1);
        plasma_fixed::DrawFrameWith(form, table, frame, g_surface.pixels);
      });
    });

template <auto Baseline>
void FixedFrameC(benchmark::State& state) {
  const auto table = plasma_fixed::BuildSineTable();
  std::int16_t frame = 0;
  FrameLoop(state, kSquarePixels, g_surface.pixels, [&] {
    frame = pc::Add16(frame, 1);
    // The C function takes the table's 16-bit values as they are, with no conversion beforehand.
    Baseline(table.data(), frame, g_surface.pixels.data());
  });
}
// A plain function around the template gives the benchmark the name it is reported under.
void BM_FixedFrameC(benchmark::State& state) { FixedFrameC<baseline_fixed_frame>(state); }
BENCHMARK(BM_FixedFrameC);
#ifdef PLASMA_BENCH_CLANG
void BM_FixedFrameCClang(benchmark::State& state) { FixedFrameC<clang_baseline_fixed_frame>(state); }
BENCHMARK(BM_FixedFrameCClang);
#endif

}  // namespace
}  // namespace bench

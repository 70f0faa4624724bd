// plasma-palette: the table build, one frame, and the C version of the frame.
// The running value is carried from frame to frame as the program carries it.
#include "bench/baseline/baseline.h"
#include "bench/bench_common.h"
#include "plasma-palette/bracketed.h"
#include "plasma-palette/plasma_palette.h"
#include "plasma-palette/tunable.h"

namespace bench {
namespace {

AlignedSurface g_surface;

// The port byte of a run with no key in between: the release of Enter.
constexpr std::uint8_t kPortByte = 0x9C;

void BM_PaletteBuildTable(benchmark::State& state) {
  for (auto _ : state) {
    auto table = plasma_palette::BuildSineTable();
    benchmark::DoNotOptimize(table);
  }
}
BENCHMARK(BM_PaletteBuildTable);

void BM_PaletteFrame(benchmark::State& state) {
  const auto table = plasma_palette::BuildSineTable();
  std::uint16_t frame = 0, accumulator = plasma_palette::kAccumulatorStart;
  FrameLoop(state, kScreenPixels, g_surface.pixels, [&] {
    frame = static_cast<std::uint16_t>(frame + 2);
    accumulator = plasma_palette::DrawFrame(table, frame, accumulator, kPortByte, g_surface.pixels);
  });
}
BENCHMARK(BM_PaletteFrame);

// The form that runs while a number is changed, here at the original numbers.
void BM_PaletteFrameTunable(benchmark::State& state) {
  const pc::Numbers numbers(plasma_palette::kNumbers);
  plasma_palette::TunableFrames frames;
  std::uint16_t frame = 0, accumulator = plasma_palette::kAccumulatorStart;
  FrameLoop(state, kScreenPixels, g_surface.pixels, [&] {
    frame = static_cast<std::uint16_t>(frame + 2);
    accumulator = frames.Draw(numbers, frame, accumulator, kPortByte, g_surface.pixels);
  });
}
BENCHMARK(BM_PaletteFrameTunable);

template <auto Baseline>
void PaletteFrameC(benchmark::State& state) {
  const auto table = plasma_palette::BuildSineTable();
  std::uint16_t frame = 0, accumulator = plasma_palette::kAccumulatorStart;
  FrameLoop(state, kScreenPixels, g_surface.pixels, [&] {
    frame = static_cast<std::uint16_t>(frame + 2);
    accumulator = Baseline(table.data(), frame, accumulator, kPortByte, g_surface.pixels.data());
  });
}
void BM_PaletteFrameC(benchmark::State& state) { PaletteFrameC<baseline_palette_frame>(state); }
BENCHMARK(BM_PaletteFrameC);
#ifdef PLASMA_BENCH_CLANG
void BM_PaletteFrameCClang(benchmark::State& state) { PaletteFrameC<clang_baseline_palette_frame>(state); }
BENCHMARK(BM_PaletteFrameCClang);
#endif

// Beyond the program's own loop: the exact parallel renderer on one core.
void BM_PaletteFrameBracketed(benchmark::State& state) {
  const auto table = plasma_palette::BuildSineTable();
  std::uint16_t frame = 0, accumulator = plasma_palette::kAccumulatorStart;
  plasma_palette::bracketed::UnsettledPixels(true);
  FrameLoop(state, kScreenPixels, g_surface.pixels, [&] {
    frame = static_cast<std::uint16_t>(frame + 2);
    accumulator = plasma_palette::bracketed::DrawFrame(table, frame, accumulator, kPortByte, g_surface.pixels);
  });
  state.counters["unsettled_per_frame"] =
      static_cast<double>(plasma_palette::bracketed::UnsettledPixels(true)) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PaletteFrameBracketed);

// Each form of the bounds, whatever PLASMA_VECTOR_FORM says.
const bool g_bracketed_forms = RegisterForms(
    "BM_PaletteFrameBracketedForm", {video::VectorForm::kPlain, video::VectorForm::kAvx2, video::VectorForm::kAvx512},
    [](benchmark::State& state, video::VectorForm form) {
      const auto table = plasma_palette::BuildSineTable();
      std::uint16_t frame = 0, accumulator = plasma_palette::kAccumulatorStart;
      FrameLoop(state, kScreenPixels, g_surface.pixels, [&] {
        frame = static_cast<std::uint16_t>(frame + 2);
        accumulator =
            plasma_palette::bracketed::DrawFrameWith(form, table, frame, accumulator, kPortByte, g_surface.pixels);
      });
    });

}  // namespace
}  // namespace bench

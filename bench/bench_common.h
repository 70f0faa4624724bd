// Shared pieces of the benchmarks: the surfaces, the frame loop with its
// counters, and the start-up checks that the C versions draw what the
// programs draw.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "platform/pc/surface.h"
#include "video/vector_form.h"

namespace bench {

// A surface on a cache-line boundary, as a frame buffer would be.
struct alignas(64) AlignedSurface {
  pc::Surface pixels{};
};

// Pixels that one frame draws.
inline constexpr int kSquarePixels = 101 * 101;
inline constexpr int kScreenPixels = 320 * 200;

// Runs `draw` once per iteration, each time with the next frame of a run of
// consecutive frames, and sets the frame counters.
template <class Draw>
void FrameLoop(benchmark::State& state, int pixels, pc::Surface& surface, Draw draw) {
  for (auto _ : state) {
    draw();
    benchmark::DoNotOptimize(surface.data());
    benchmark::ClobberMemory();
  }
  using benchmark::Counter;
  state.counters["fps"] = Counter(1, Counter::kIsIterationInvariantRate);
  state.counters["ns_per_frame"] = Counter(1e-9, Counter::kIsIterationInvariantRate | Counter::kInvert);
  state.counters["ns_per_pixel"] = Counter(1e-9 * pixels, Counter::kIsIterationInvariantRate | Counter::kInvert);
  state.counters["pixels"] = pixels;
}

// Registers BASE/FORM for every one of `forms` that the processor runs:
// measure(state, form) measures that form.
template <class Measure>
bool RegisterForms(const std::string& base, std::initializer_list<video::VectorForm> forms, Measure measure) {
  for (video::VectorForm form : forms) {
    if (!video::FormSupported(form)) continue;
    benchmark::RegisterBenchmark((base + "/" + std::string(video::FormName(form))).c_str(),
                                 [measure, form](benchmark::State& state) { measure(state, form); });
  }
  return true;
}

// Compares two surfaces; on a difference describes the first one.
bool SameSurface(const pc::Surface& want, const pc::Surface& got, const std::string& what, std::string* why);

}  // namespace bench

// The benchmark binary: checks first that each C version draws what its
// program draws, then runs the benchmarks. A mismatch aborts the run, since
// a comparison with a different computation would mean nothing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/bench_common.h"
#include "bench/checks.h"
#include "video/video.h"

namespace bench {
namespace {

AlignedSurface g_memset_surface;

// The limit of the machine for a frame: writing its 64000 bytes and nothing
// else.
void BM_Memset64000(benchmark::State& state) {
  std::uint8_t value = 0;
  FrameLoop(state, kScreenPixels, g_memset_surface.pixels,
            [&] { std::memset(g_memset_surface.pixels.data(), value++, g_memset_surface.pixels.size()); });
}
BENCHMARK(BM_Memset64000);

// The core clock, from a chain of dependent additions (one a cycle on every
// x86 core since long ago): cycles per ns. The timestamp counter runs at a
// fixed rate that need not be the core's, and this machine may have no
// cycle counter that perf can read.
void BM_CoreClock(benchmark::State& state) {
  constexpr long kAdds = 64 * 1000;
  for (auto _ : state) {
#if defined(__x86_64__)
    long n = kAdds / 8, v = 0;
    asm volatile(
        "1:\n\t"
        "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
        "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
        "dec %1\n\tjnz 1b"
        : "+r"(v), "+r"(n)
        :
        : "cc");
    benchmark::DoNotOptimize(v);
#else
    state.SkipWithError("needs x86-64");
    break;
#endif
  }
  state.counters["GHz"] = benchmark::Counter(kAdds / 1e9, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CoreClock);

}  // namespace
}  // namespace bench

// Before any benchmark: the C versions must draw what the programs draw.
// Runs during start-up, so that the library's own main can follow.
struct CheckFirst {
  CheckFirst() {
    InitVideo();
    int failures = 0;
    for (const auto& check : bench::AllChecks()) {
      std::string why;
      if (!check.run(&why)) {
        std::fprintf(stderr, "check failed: %s: %s\n", check.program, why.c_str());
        ++failures;
      }
    }
    if (failures) {
      std::fprintf(stderr, "the C versions do not draw what the programs draw; no benchmark is run\n");
      std::exit(1);
    }
  }
};
const CheckFirst kCheckFirst;

BENCHMARK_MAIN();

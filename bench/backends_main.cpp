// The backend benchmarks: what showing one frame costs in a terminal and in
// a window.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();

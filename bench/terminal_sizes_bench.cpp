// One frame for the terminal: scaling the picture and encoding its cells, with
// every cell changed from the frame before (the worst case of a plasma).
#include <benchmark/benchmark.h>

#include <cmath>

#include "platform/default_palette.h"
#include "platform/terminal/picture.h"

namespace pc::terminal {
namespace {

// The three sines sum to between -3 and 3, so the indices run from 32 to 104 and fit a byte. At x,
// y and t of 0 the sum is 0 and the pixel is 32 + 36 = 68.
Surface Plasma(int t) {
  Surface s{};
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const double v = std::sin((x + t) / 16.0) + std::sin((y - t) / 8.0) + std::sin((x + y + t) / 32.0);
      s[static_cast<std::size_t>(y * kScreenWidth + x)] = static_cast<std::uint8_t>(32 + (v + 3) * 12);
    }
  }
  return s;
}

void Frame(benchmark::State& state, ColourMode mode) {
  const Placement p = FitPicture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), Aspect::kCrt);
  // Both pictures are drawn before the loop, so only scaling and encoding are timed.
  const Surface frames[2] = {Plasma(0), Plasma(7)};
  const auto colors = PaletteColours(DefaultPalette());
  Resampler resampler(kScreenWidth, kScreenHeight, p.width, p.height);
  CellEncoder encoder(mode);
  // Only one reset: from then on each picture is encoded against the other one.
  encoder.Reset(p);
  std::vector<Rgb> pixels(static_cast<std::size_t>(p.width * p.height));
  std::string out;
  std::size_t bytes = 0;
  int i = 0;
  for (auto _ : state) {
    out.clear();
    // The index flips before it is used, so the order is 1, 0, 1, 0 and no picture ever follows
    // itself, which would leave no cell to send.
    resampler.Run(frames[i ^= 1], colors, pixels);
    encoder.Encode(pixels, &out);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes/frame"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

void TrueColor(benchmark::State& state) { Frame(state, ColourMode::kTrueColour); }
void Colors256(benchmark::State& state) { Frame(state, ColourMode::k256); }
void Colors16(benchmark::State& state) { Frame(state, ColourMode::k16); }

BENCHMARK(TrueColor)->Args({80, 24})->Args({100, 40})->Args({200, 60})->Args({320, 100})->Unit(benchmark::kMicrosecond);
BENCHMARK(Colors256)->Args({100, 40})->Args({200, 60})->Unit(benchmark::kMicrosecond);
BENCHMARK(Colors16)->Args({100, 40})->Args({200, 60})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pc::terminal

// Defines main, so it stands outside the namespaces.
BENCHMARK_MAIN();

// The terminal: the encoder's microseconds and bytes for a picture of 160 x 60
// cells (160 x 120 pixels), when every cell changes and when a picture
// follows the one before it in the animation; and one whole frame (scaling
// the picture and encoding its cells, every cell changed) for terminals of
// several sizes.
#include <cmath>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "plasma-tricks/plasma_tricks.h"
#include "platform/display/terminal/cell_encoder.h"
#include "platform/display/terminal/placement.h"
#include "platform/display/terminal/resampler.h"
#include "platform/display/terminal/rgb.h"
#include "platform/pc/default_palette.h"

namespace bench {
namespace {

using pc::terminal::CellEncoder;
using pc::terminal::ColourMode;
using pc::terminal::Rgb;

constexpr int kColumns = 160, kCellRows = 60;

// Consecutive full-screen plasma frames, scaled down as the backend scales
// them for a terminal of that size.
std::vector<std::vector<Rgb>> Pictures(int count) {
  const auto table = plasma_tricks::BuildSineTable();
  const auto palette = pc::terminal::PaletteColours(pc::DefaultPalette());
  pc::terminal::Resampler resampler(pc::kScreenWidth, pc::kScreenHeight, kColumns, 2 * kCellRows);
  static pc::Surface frame;
  std::vector<std::vector<Rgb>> pictures;
  for (int f = 1; f <= count; ++f) {
    plasma_tricks::DrawFrame(table, static_cast<std::uint16_t>(f), frame);
    std::vector<Rgb> picture(static_cast<std::size_t>(kColumns) * 2 * kCellRows);
    resampler.Run(frame, palette, picture);
    pictures.push_back(std::move(picture));
  }
  return pictures;
}

pc::terminal::Placement Place() { return {kColumns, kCellRows, 0, 0, kColumns, 2 * kCellRows}; }

// full: the encoder forgets what is on the screen before each picture, so
// every cell is written; typical: each picture after the one before it.
void EncoderLoop(benchmark::State& state, ColourMode mode, bool full) {
  const auto pictures = Pictures(64);
  CellEncoder encoder(mode);
  encoder.Reset(Place());
  std::string out;
  double bytes = 0, cells = 0;
  std::size_t next = 0;
  for (auto _ : state) {
    if (full) encoder.Reset(Place());
    out.clear();
    cells += encoder.Encode(pictures[next], &out);
    bytes += static_cast<double>(out.size());
    next = (next + 1) % pictures.size();
    benchmark::DoNotOptimize(out.data());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["bytes_per_frame"] = bytes / n;
  state.counters["cells_per_frame"] = cells / n;
  state.counters["us_per_frame"] =
      benchmark::Counter(1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TerminalFullChange(benchmark::State& state) { EncoderLoop(state, ColourMode::kTrueColour, true); }
void BM_TerminalTypicalChange(benchmark::State& state) { EncoderLoop(state, ColourMode::kTrueColour, false); }
void BM_Terminal256TypicalChange(benchmark::State& state) { EncoderLoop(state, ColourMode::k256, false); }
BENCHMARK(BM_TerminalFullChange);
BENCHMARK(BM_TerminalTypicalChange);
BENCHMARK(BM_Terminal256TypicalChange);

// A plasma of smooth sines, and the same moved on: every cell changes.
pc::Surface Plasma(int t) {
  pc::Surface s{};
  for (int y = 0; y < pc::kScreenHeight; ++y) {
    for (int x = 0; x < pc::kScreenWidth; ++x) {
      const double v = std::sin((x + t) / 16.0) + std::sin((y - t) / 8.0) + std::sin((x + y + t) / 32.0);
      s[static_cast<std::size_t>(y * pc::kScreenWidth + x)] = static_cast<std::uint8_t>(32 + (v + 3) * 12);
    }
  }
  return s;
}

// Args: the terminal's columns and rows.
void SizedFrame(benchmark::State& state, ColourMode mode) {
  using namespace pc::terminal;
  const Placement p = FitPicture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), pc::Aspect::kCrt);
  const pc::Surface frames[2] = {Plasma(0), Plasma(7)};
  const auto colors = PaletteColours(pc::DefaultPalette());
  Resampler resampler(pc::kScreenWidth, pc::kScreenHeight, p.width, p.height);
  CellEncoder encoder(mode);
  encoder.Reset(p);
  std::vector<Rgb> pixels(static_cast<std::size_t>(p.width * p.height));
  std::string out;
  std::size_t bytes = 0;
  int i = 0;
  for (auto _ : state) {
    out.clear();
    resampler.Run(frames[i ^= 1], colors, pixels);
    encoder.Encode(pixels, &out);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

void BM_TerminalFrameTrueColor(benchmark::State& state) { SizedFrame(state, ColourMode::kTrueColour); }
void BM_TerminalFrame256(benchmark::State& state) { SizedFrame(state, ColourMode::k256); }
void BM_TerminalFrame16(benchmark::State& state) { SizedFrame(state, ColourMode::k16); }
BENCHMARK(BM_TerminalFrameTrueColor)
    ->Args({80, 24})
    ->Args({100, 40})
    ->Args({200, 60})
    ->Args({320, 100})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TerminalFrame256)->Args({100, 40})->Args({200, 60})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TerminalFrame16)->Args({100, 40})->Args({200, 60})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bench

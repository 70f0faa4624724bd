// The terminal encoder: microseconds and bytes for a picture of 160 x 60
// cells (160 x 120 pixels), when every cell changes and when a picture
// follows the one before it in the animation.
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "plasma-tricks/plasma_tricks.h"
#include "platform/default_palette.h"
#include "platform/terminal/picture.h"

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

}  // namespace
}  // namespace bench

#include "bench/baseline/baseline.h"
#include "bench/checks.h"
#include "plasma-palette/plasma_palette.h"

namespace bench {

// Two chains of frames, each carrying the running value as the program does:
// the first frames from the start value, and frames across the wrap of the
// counter, with port bytes that change the first pixel.
template <auto Baseline>
bool CheckPaletteWith(const char* compiler, std::string* why) {
  const auto table = plasma_palette::BuildSineTable();
  static pc::Surface want, got;
  const std::pair<int, int> runs[] = {{0, 24}, {65500, 40}};
  const std::uint8_t port_bytes[] = {0x9C, 0x00, 0xFF, 0x81};
  for (auto [start, count] : runs) {
    std::uint16_t frame = static_cast<std::uint16_t>(start);
    std::uint16_t a = plasma_palette::kAccumulatorStart, b = a;
    for (int n = 0; n < count; ++n) {
      frame = static_cast<std::uint16_t>(frame + 2);
      const std::uint8_t port = port_bytes[n % 4];
      a = plasma_palette::DrawFrame(table, frame, a, port, want);
      b = Baseline(table.data(), frame, b, port, got.data());
      const std::string what = std::string(compiler) + ", frame value " + std::to_string(frame);
      if (!SameSurface(want, got, what, why)) return false;
      if (a != b) {
        *why = what + ": running value " + std::to_string(b) + ", want " + std::to_string(a);
        return false;
      }
    }
  }
  return true;
}

bool CheckPalette(std::string* why) {
#ifdef PLASMA_BENCH_CLANG
  if (!CheckPaletteWith<clang_baseline_palette_frame>("clang", why)) return false;
#endif
  return CheckPaletteWith<baseline_palette_frame>("gcc", why);
}

}  // namespace bench

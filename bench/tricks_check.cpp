#include "bench/baseline/baseline.h"
#include "bench/checks.h"
#include "plasma-tricks/plasma_tricks.h"

namespace bench {

// A run of the first frames, then frames spread over the 4096 of the cycle
// and the last ones before the counter wraps.
template <auto Baseline>
bool CheckTricksWith(const char* compiler, std::string* why) {
  const auto table = plasma_tricks::BuildSineTable();
  static pc::Surface want, got;
  std::vector<int> frames;
  for (int f = 0; f <= 16; ++f) frames.push_back(f);
  for (int f = 17; f < 65536; f += 997) frames.push_back(f);
  frames.push_back(65535);
  for (int f : frames) {
    const auto frame = static_cast<std::uint16_t>(f);
    plasma_tricks::DrawFrame(table, frame, want);
    Baseline(table.data(), frame, got.data());
    if (!SameSurface(want, got, std::string(compiler) + ", frame " + std::to_string(f), why)) return false;
  }
  return true;
}

bool CheckTricks(std::string* why) {
#ifdef PLASMA_BENCH_CLANG
  if (!CheckTricksWith<clang_baseline_tricks_frame>("clang", why)) return false;
#endif
  return CheckTricksWith<baseline_tricks_frame>("gcc", why);
}

}  // namespace bench

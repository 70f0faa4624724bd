#include "bench/baseline/baseline.h"
#include "bench/checks.h"
#include "plasma-fixed/plasma_fixed.h"
#include "platform/pc/word16.h"

namespace bench {

// Frames from the first ones, around the first negative index (5445), where
// 6 x Frame wraps (5462) and 4 x Frame + x wraps (8167), and across the wrap
// of the counter.
template <auto Baseline>
bool CheckFixedWith(const char* compiler, std::string* why) {
  const auto table = plasma_fixed::BuildSineTable();
  static pc::Surface want, got;
  for (int f : {1, 2, 15, 100, 4320, 5444, 5445, 5462, 8167, 21846, 32767, -32768, -1}) {
    want.fill(0);
    got.fill(0);
    const auto frame = pc::Word(f);
    plasma_fixed::DrawFrame(table, frame, want);
    Baseline(table.data(), frame, got.data());
    if (!SameSurface(want, got, std::string(compiler) + ", frame " + std::to_string(f), why)) return false;
  }
  return true;
}

bool CheckFixed(std::string* why) {
#ifdef PLASMA_BENCH_CLANG
  if (!CheckFixedWith<clang_baseline_fixed_frame>("clang", why)) return false;
#endif
  return CheckFixedWith<baseline_fixed_frame>("gcc", why);
}

}  // namespace bench

#include "bench/array_table.h"
#include "bench/baseline/baseline.h"
#include "bench/checks.h"
#include "platform/pc/word16.h"

namespace bench {

// The frames of the worked pixel values, the last one before an index can
// go negative (5444), a few after it and across the wrap of the counter.
template <auto Baseline>
bool CheckArrayWith(const char* compiler, std::string* why) {
  const auto table = plasma_array::BuildSineTable();
  const auto reals = LongDoubleTable(table);
  static pc::Surface want, got;
  for (int f : {1, 2, 15, 100, 900, 4320, 5444, 5445, 8167, 21846, 32767, -32768, -1}) {
    want.fill(0);
    got.fill(0);
    const auto frame = pc::Word(f);
    plasma_array::DrawFrame(table, frame, want);
    Baseline(reals.data(), frame, got.data());
    if (!SameSurface(want, got, std::string(compiler) + ", frame " + std::to_string(f), why)) return false;
  }
  return true;
}

bool CheckArray(std::string* why) {
#ifdef PLASMA_BENCH_CLANG
  if (!CheckArrayWith<clang_baseline_array_frame>("clang", why)) return false;
#endif
  return CheckArrayWith<baseline_array_frame>("gcc", why);
}

}  // namespace bench

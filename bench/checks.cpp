#include "bench/checks.h"

namespace bench {

std::vector<Check> AllChecks() {
  std::vector<Check> checks;
#ifdef PLASMA_BENCH_ARRAY
  checks.push_back({"plasma-array", CheckArray});
#endif
#ifdef PLASMA_BENCH_FIXED
  checks.push_back({"plasma-fixed", CheckFixed});
#endif
#ifdef PLASMA_BENCH_TRICKS
  checks.push_back({"plasma-tricks", CheckTricks});
#endif
#ifdef PLASMA_BENCH_PALETTE
  checks.push_back({"plasma-palette", CheckPalette});
#endif
  return checks;
}

bool SameSurface(const pc::Surface& want, const pc::Surface& got, const std::string& what, std::string* why) {
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (want[i] != got[i]) {
      *why = what + ": byte " + std::to_string(i) + " (x " + std::to_string(i % 320) + ", y " +
             std::to_string(i / 320) + ") is " + std::to_string(got[i]) + ", want " + std::to_string(want[i]);
      return false;
    }
  }
  return true;
}

}  // namespace bench

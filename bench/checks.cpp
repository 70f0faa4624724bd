/*
 * Lists the four program checks for the callers to run, and holds the surface comparison that they
 * share.
 */
#include "bench/checks.h"

namespace bench {

std::vector<Check> AllChecks() {
  return {{"plasma-array", CheckArray},
          {"plasma-fixed", CheckFixed},
          {"plasma-tricks", CheckTricks},
          {"plasma-palette", CheckPalette}};
}

bool SameSurface(const pc::Surface& want, const pc::Surface& got, const std::string& what, std::string* why) {
  for (std::size_t i = 0; i < want.size(); ++i) {
    // Rows are 320 bytes long, so byte 645 is reported as x 5, y 2.
    if (want[i] != got[i]) {
      *why = what + ": byte " + std::to_string(i) + " (x " + std::to_string(i % 320) + ", y " +
             std::to_string(i / 320) + ") is " + std::to_string(got[i]) + ", want " + std::to_string(want[i]);
      return false;
    }
  }
  return true;
}

}  // namespace bench

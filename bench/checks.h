// Comparisons of the C versions with the programs' own frame functions,
// frame by frame; the benchmark binary runs them before it measures anything
// and the test suite runs them too.
#pragma once

#include <string>
#include <vector>

#include "platform/pc/surface.h"

namespace bench {

struct Check {
  const char* program;
  // True when the two draw the same; otherwise *why names the first
  // difference.
  bool (*run)(std::string* why);
};

// One for each program.
std::vector<Check> AllChecks();

// Compares two surfaces; on a difference describes the first one.
bool SameSurface(const pc::Surface& want, const pc::Surface& got, const std::string& what, std::string* why);

bool CheckArray(std::string* why);
bool CheckFixed(std::string* why);
bool CheckTricks(std::string* why);
bool CheckPalette(std::string* why);

}  // namespace bench

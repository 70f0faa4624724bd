// Indices into the 361-entry tables of sines of whole degrees.
#pragma once

#include <cstdint>

// The table entry for a 16-bit index expression taken mod 360. The remainder
// of a negative value is negative (it has the sign of the dividend); such an
// index would fall before the start of the table, so it is read as the same
// angle inside the table, 360 further on. For non-negative values this is the
// plain remainder.
constexpr std::int16_t DegreeIndex(std::int16_t value) {
  const int r = value % 360;
  return static_cast<std::int16_t>(r < 0 ? r + 360 : r);
}

// The real table of plasma-array as the long doubles that the C version reads.
#pragma once

#include <array>

#include "plasma-array/plasma_array.h"

namespace bench {

inline std::array<long double, 361> LongDoubleTable(const plasma_array::SineTableType& table) {
  std::array<long double, 361> out{};
  for (std::size_t i = 0; i < table.size(); ++i) out[i] = static_cast<long double>(table[i].Load());
  return out;
}

}  // namespace bench

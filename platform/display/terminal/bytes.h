// Writing a terminal's bytes into a buffer that the caller has sized for the
// worst case: the cell, mosaic and sixel encoders build their output so.
#pragma once

#include <cstring>
#include <string_view>

namespace pc::terminal::bytes {

// Appends decimal digits.
inline char* Number(char* p, unsigned v) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  while (n) *p++ = digits[--n];
  return p;
}

inline char* Text(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

}  // namespace pc::terminal::bytes

/*
 * Turns working values into the six stored bytes and back: Store takes the sign, E and m that
 * real40::Round worked out, and Load undoes the packing without rounding.
 */
#include "video/real40.h"

#include <cmath>

#include "platform/host/services.h"

namespace real40 {

void Overflow() { pc::FatalError(Real40::kOverflowExitCode, "floating point overflow in a Real40 store"); }

}  // namespace real40

Real40 Real40::Store(Working w) {
  bool negative = false, overflow = false;
  int e = 0;
  std::uint64_t m = 0;
  if (!real40::Round(w, &negative, &e, &m, &overflow)) {
    // Round returns false for zero as well as for overflow; Overflow does not return, so the line
    // below serves zeros only.
    if (overflow) real40::Overflow();
    return Real40();
  }
  const std::uint64_t field = (m & ((std::uint64_t{1} << 39) - 1)) | (negative ? std::uint64_t{1} << 39 : 0);
  Bytes b;
  // E of -128..126 becomes 1..255, so a non-zero value never gets the 0 that marks zero.
  b[0] = static_cast<std::uint8_t>(e + 129);
  for (int i = 0; i < 5; ++i) b[1 + i] = static_cast<std::uint8_t>(field >> (8 * i));
  return Real40(b);
}

Real40::Working Real40::Load() const {
  if (bytes_[0] == 0) return 0;
  std::uint64_t field = 0;
  for (int i = 0; i < 5; ++i) field |= std::uint64_t{bytes_[1 + i]} << (8 * i);
  const std::uint64_t m = (field & ((std::uint64_t{1} << 39) - 1)) | (std::uint64_t{1} << 39);
  const int e = bytes_[0] - 129;
  const Working magnitude = std::ldexp(static_cast<Working>(m), e - 39);  // exact: m has 40 bits
  return (field >> 39) ? -magnitude : magnitude;
}

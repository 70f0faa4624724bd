// Real40: the six-byte real of the programs' tables and sums.
//
// A value is zero or (-1)^s * m * 2^(E - 39) with a 40-bit m whose top bit is
// set and E in -128..126. Expressions are evaluated in the x87 extended format
// (64-bit significand, round to nearest even); only a store into a Real40
// rounds, to 40 bits with halves going away from zero.
//
// Stored form: byte 0 is E + 129 (0 means zero); bytes 1..5 are a 40-bit
// little-endian field holding the lower 39 bits of m and, in its top bit, the
// sign.
#pragma once

#include <array>
#include <cfloat>
#include <cstdint>
#include <cstring>

// PLASMA_REAL40_DOUBLE takes the double path on an x87 host too, so that the
// tests can compare it with the extended one.
#if LDBL_MANT_DIG == 64 && !defined(PLASMA_REAL40_DOUBLE)
#define REAL40_EXTENDED 1
#else
#define REAL40_EXTENDED 0
#endif

class Real40 {
 public:
  // The working format of real expressions. Where long double is not the x87
  // extended format, double stands in; for the values these programs compute
  // that gives the same Real40 results.
#if REAL40_EXTENDED
  using Working = long double;
#else
  using Working = double;
#endif
  using Bytes = std::array<std::uint8_t, 6>;

  static constexpr int kMinExponent = -128;
  static constexpr int kMaxExponent = 126;
  // Exit code of a store whose rounded magnitude reaches 2^127.
  static constexpr std::uint8_t kOverflowExitCode = 205;

  constexpr Real40() = default;  // zero

  // Rounds a working value to 40 bits (the store). An overflow is fatal.
  static Real40 Store(Working w);
  static constexpr Real40 FromBytes(const Bytes& b) { return Real40(b); }

  constexpr const Bytes& bytes() const { return bytes_; }
  // The exact value in the working format (the load).
  Working Load() const;

  friend constexpr bool operator==(const Real40&, const Real40&) = default;

 private:
  constexpr explicit Real40(const Bytes& b) : bytes_(b) {}
  Bytes bytes_{};
};

namespace real40 {

// A working value split into sign, exponent E (value = sig * 2^(E - 63)) and a
// 64-bit significand with its top bit set; `zero` for values too small to be
// normal in the working format, `special` for infinities and NaNs.
struct Parts {
  bool negative = false;
  int exponent = 0;
  std::uint64_t significand = 0;
  bool zero = false;
  bool special = false;
};

inline Parts Split(Real40::Working w) {
  Parts p;
#if REAL40_EXTENDED
  std::uint64_t sig;
  std::uint16_t sign_exp;
  unsigned char raw[sizeof(long double)];
  std::memcpy(raw, &w, sizeof w);
  std::memcpy(&sig, raw, 8);
  std::memcpy(&sign_exp, raw + 8, 2);
  const int biased = sign_exp & 0x7FFF;
  p.negative = (sign_exp & 0x8000) != 0;
  p.zero = biased == 0 || (sig >> 63) == 0;
  p.special = biased == 0x7FFF;
  p.exponent = biased - 16383;
  p.significand = sig;
#else
  std::uint64_t bits;
  std::memcpy(&bits, &w, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  p.negative = (bits >> 63) != 0;
  p.zero = biased == 0;
  p.special = biased == 0x7FF;
  p.exponent = biased - 1023;
  p.significand = (std::uint64_t{1} << 63) | ((bits & ((std::uint64_t{1} << 52) - 1)) << 11);
#endif
  return p;
}

// The Real40 rounding of a working value, as sign, E and 40-bit m; returns
// false for zero. Sets *overflow when the result does not fit.
inline bool Round(Real40::Working w, bool* negative, int* exponent, std::uint64_t* m, bool* overflow) {
  const Parts p = Split(w);
  *overflow = p.special;
  if (p.special) return false;
  // Below 2^-128 the value is zero, even where rounding would reach 2^-128.
  if (p.zero || p.exponent < Real40::kMinExponent) return false;
  std::uint64_t top = p.significand >> 24;
  int e = p.exponent;
  top += (p.significand >> 23) & 1;  // the first bit dropped rounds the magnitude up
  if (top >> 40) {
    top >>= 1;
    ++e;
  }
  if (e > Real40::kMaxExponent) {
    *overflow = true;
    return false;
  }
  *negative = p.negative;
  *exponent = e;
  *m = top;
  return true;
}

[[noreturn]] void Overflow();

// Store and load in one, from the bits of the working value: exact for every
// value, including zero, the smallest magnitudes and the overflow.
inline Real40::Working RoundToReal40Exact(Real40::Working w) {
  bool negative = false, overflow = false;
  int e = 0;
  std::uint64_t m = 0;
  if (!Round(w, &negative, &e, &m, &overflow)) {
    if (overflow) Overflow();
    return 0;
  }
#if REAL40_EXTENDED
  const std::uint64_t sig = m << 24;
  const auto sign_exp = static_cast<std::uint16_t>((negative ? 0x8000 : 0) | (e + 16383));
  unsigned char raw[sizeof(long double)] = {};
  std::memcpy(raw, &sig, 8);
  std::memcpy(raw + 8, &sign_exp, 2);
  long double out;
  std::memcpy(&out, raw, sizeof out);
  return out;
#else
  const std::uint64_t bits = (negative ? std::uint64_t{1} << 63 : 0) | (std::uint64_t(e + 1023) << 52) |
                             ((m << 13) & ((std::uint64_t{1} << 52) - 1));
  double out;
  std::memcpy(&out, &bits, sizeof out);
  return out;
#endif
}

// Store and load in one: the working value that a Real40 store and a later
// load give, as a double (which holds every Real40 exactly). This is the store
// of the hot loops; w must lie within the range of double (every sum of a few
// weighted Real40 values does).
//
// Moving an extended value into integer registers goes through memory in a
// form that the processor forwards badly, so the value is first rounded to
// the nearest double. That keeps its top 53 bits, and changes its top 41 bits
// (the 40 kept and the first one dropped) only when a carry runs up through
// the 12 bits below them, which leaves those 12 bits all zero. So when any of
// them is 1, the double's bits give the rounding; otherwise, and outside the
// exponents -128 to 125 (where neither limit of the exponent can be met), the
// exact path decides.
inline double RoundToReal40AsDouble(Real40::Working w) {
  constexpr std::uint64_t kBelow = (std::uint64_t{1} << 12) - 1;  // the 12 bits below the first dropped one
  constexpr std::uint64_t kHalf = std::uint64_t{1} << 12;         // the first dropped bit
  constexpr std::uint64_t kLowest = 1023 + Real40::kMinExponent;  // biased exponent of 2^-128
  constexpr std::uint64_t kSpan = Real40::kMaxExponent - Real40::kMinExponent;  // E up to 125 only
  const double d = static_cast<double>(w);
  std::uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  if ((u & kBelow) == 0 || ((u >> 52) & 0x7FF) - kLowest >= kSpan) {
    return static_cast<double>(RoundToReal40Exact(w));
  }
  // The carry of the half runs into the exponent field when the 40 bits are
  // all ones: that is the step to the next power of two.
  u = (u + kHalf) & ~(kHalf | kBelow);
  double out;
  std::memcpy(&out, &u, sizeof out);
  return out;
}

// Store and load in one for a double that holds the working value itself,
// not a rounding of it, with a magnitude from 2^-128 up to below 2^126, or
// zero: the 40 bits, with the first dropped bit added to the magnitude (the
// carry of a run of ones reaches the exponent, the step to the next power of
// two). A NaN stays a NaN.
inline double RoundExactDoubleToReal40(double d) {
  constexpr std::uint64_t kHalf = std::uint64_t{1} << 12;  // the first bit dropped of the 53
  std::uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  u = (u + kHalf) & ~((kHalf << 1) - 1);
  double out;
  std::memcpy(&out, &u, sizeof out);
  return out;
}

// The same for any working value: beyond 2^126 the exact path decides (and
// reports the overflow).
inline Real40::Working RoundToReal40(Real40::Working w) {
  if (w > 0x1p126 || w < -0x1p126) return RoundToReal40Exact(w);
  return RoundToReal40AsDouble(w);
}

// The exact value of a Real40 as a double, built from its bytes.
inline double ToDouble(const Real40& r) {
  const Real40::Bytes& b = r.bytes();
  if (b[0] == 0) return 0;
  std::uint64_t field = 0;
  for (int i = 0; i < 5; ++i) field |= std::uint64_t{b[1 + i]} << (8 * i);
  const std::uint64_t sign = (field >> 39) << 63;
  const std::uint64_t exponent = std::uint64_t(b[0] - 129 + 1023) << 52;
  const std::uint64_t fraction = (field & ((std::uint64_t{1} << 39) - 1)) << 13;
  const std::uint64_t bits = sign | exponent | fraction;
  double out;
  std::memcpy(&out, &bits, sizeof out);
  return out;
}

}  // namespace real40

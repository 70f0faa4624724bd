#include "video/real40.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using W = Real40::Working;
using Bytes = Real40::Bytes;

// m and E of a non-zero Real40, read from its bytes.
std::pair<std::uint64_t, int> MantissaAndExponent(const Real40& r) {
  const Bytes& b = r.bytes();
  std::uint64_t field = 0;
  for (int i = 0; i < 5; ++i) field |= std::uint64_t{b[1 + i]} << (8 * i);
  return {(field & ((std::uint64_t{1} << 39) - 1)) | (std::uint64_t{1} << 39), b[0] - 129};
}

TEST(Real40, StoredForm) {
  EXPECT_EQ(Real40::Store(1).bytes(), (Bytes{0x81, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Real40::Store(-(1 + std::ldexp(W(1), -39))).bytes(), (Bytes{0x81, 0x01, 0, 0, 0, 0x80}));
  EXPECT_EQ(Real40::Store(0).bytes(), (Bytes{}));
  EXPECT_EQ(Real40::Store(-W(0)).bytes(), (Bytes{}));  // a single zero
  // Byte 0 alone decides zero.
  EXPECT_EQ(Real40::FromBytes({0, 1, 2, 3, 4, 0x85}).Load(), 0);
}

TEST(Real40, LoadIsExact) {
  for (W w : {W(1), W(-512), W(0.5), W(3), std::ldexp(W(1), -128), std::ldexp(W(1), 126), 1 + std::ldexp(W(1), -39),
              -(std::ldexp(W(1), 127) - std::ldexp(W(1), 87))}) {
    EXPECT_EQ(Real40::Store(w).Load(), w) << static_cast<double>(w);
    EXPECT_EQ(real40::ToDouble(Real40::Store(w)), w) << static_cast<double>(w);
  }
}

TEST(Real40, RoundsHalfAwayFromZeroOnTheWorkingValue) {
  const W half = std::ldexp(W(1), -40);
  const W one_up = 1 + std::ldexp(W(1), -39);
  struct Case {
    W in, out;
  };
  const Case cases[] = {
      {1 + half, one_up},
      {-(1 + half), -one_up},
      {1 + half - std::ldexp(W(1), -63), 1},
      {-(1 + half - std::ldexp(W(1), -63)), -1},
      // All 40 bits set plus a half: m reaches 2^40 and the exponent grows.
      {2 - std::ldexp(W(1), -39) + half, 2},
      {std::ldexp(W(1), -128), std::ldexp(W(1), -128)},
      // Just below 2^-128 is zero, even though rounding would lift it.
      {std::ldexp(W(1), -128) * (1 - std::ldexp(W(1), -60)), 0},
      {-std::ldexp(W(1), -129), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Real40::Store(c.in).Load(), c.out) << static_cast<double>(c.in);
    EXPECT_EQ(real40::RoundToReal40(c.in), c.out) << static_cast<double>(c.in);
  }
}

TEST(Real40, TheFastStoreAgreesWithTheStoredForm) {
  // A spread of values with all kinds of low bits.
  W w = 0.7071067811865475244L;
  for (int i = 0; i < 2000; ++i) {
    w = w * W(1.6180339887498948482L) + W(i % 7) - W(3.25);
    if (std::fabs(w) > 1e30) w = std::sqrt(std::fabs(w)) * (i % 2 ? 1 : -1);
    ASSERT_EQ(real40::RoundToReal40(w), Real40::Store(w).Load()) << i;
  }
}

#if REAL40_EXTENDED
// The working value with the given sign, E and 64-bit significand.
W FromParts(bool negative, int e, std::uint64_t sig) {
  const auto sign_exp = static_cast<std::uint16_t>((negative ? 0x8000 : 0) | (e + 16383));
  unsigned char raw[sizeof(W)] = {};
  std::memcpy(raw, &sig, 8);
  std::memcpy(raw + 8, &sign_exp, 2);
  W w;
  std::memcpy(&w, raw, sizeof w);
  return w;
}

TEST(Real40, TheStoreThroughTheNearestDoubleAgreesWithTheExactStore) {
  // The fast store reads the double nearest to the working value. Its
  // rounding can carry up through the bits below the first dropped one (12
  // ones and a tie or more beneath) and into that bit, and at the ends of the
  // exponent range the limits of Real40 apply: significands built to hit
  // those places.
  const std::uint64_t tops[] = {0x8000000000, 0xC90FDAA221, 0xFFFFFFFFFE, 0xFFFFFFFFFF};
  const std::uint64_t below[] = {0, 0xFFF, 0x800, 0x001, 0x5A3};        // the 12 bits under the first dropped one
  const std::uint64_t rest[] = {0, 0x400, 0x401, 0x7FF, 0x001, 0x3FF};  // the last 11 bits
  for (int e : {-129, -128, -127, -1, 0, 3, 124, 125}) {
    for (std::uint64_t top : tops) {
      for (std::uint64_t dropped : {0, 1}) {
        for (std::uint64_t b : below) {
          for (std::uint64_t r : rest) {
            const std::uint64_t sig = (top << 24) | (dropped << 23) | (b << 11) | r;
            for (bool negative : {false, true}) {
              const W w = FromParts(negative, e, sig);
              ASSERT_EQ(real40::RoundToReal40(w), Real40::Store(w).Load())
                  << std::hex << sig << std::dec << " E " << e << (negative ? " negative" : "");
            }
          }
        }
      }
    }
  }
  // The double's rounding carries into the first dropped bit, which was 0.
  const W carried = 1 + std::ldexp(W(1), -40) - std::ldexp(W(1), -53);
  EXPECT_EQ(real40::RoundToReal40(carried), 1);
  EXPECT_EQ(real40::RoundToReal40(-carried), -1);
  // 41 ones and a low bit: the carry runs into the exponent, up to E = 126.
  EXPECT_EQ(real40::RoundToReal40(FromParts(false, 125, 0xFFFFFFFFFF800000 | 0x1000)), std::ldexp(W(1), 126));
}
#endif

TEST(Real40, TheStoreOfAnExactDoubleAgreesWithTheExactStore) {
  // Doubles that are the working value itself: significands of 53 bits with
  // the first dropped bit (the 41st) 0 or 1 and the bits below it empty, a
  // single one or full; the run of 40 ones carries into the exponent.
  const std::uint64_t tops[] = {0x8000000000, 0xC90FDAA221, 0xFFFFFFFFFE, 0xFFFFFFFFFF};
  const std::uint64_t below[] = {0, 0x001, 0x800, 0xFFF};  // the 12 bits under the first dropped one
  for (int e : {-128, -127, -46, -1, 0, 3, 6, 125}) {
    for (std::uint64_t top : tops) {
      for (std::uint64_t dropped : {0, 1}) {
        for (std::uint64_t b : below) {
          for (bool negative : {false, true}) {
            const double d =
                std::ldexp(static_cast<double>((top << 13) | (dropped << 12) | b), e - 52) * (negative ? -1 : 1);
            ASSERT_EQ(real40::RoundExactDoubleToReal40(d), Real40::Store(d).Load())
                << std::hex << top << " " << dropped << " " << b << std::dec << " E " << e;
          }
        }
      }
    }
  }
  EXPECT_EQ(real40::RoundExactDoubleToReal40(0.0), 0.0);
  EXPECT_EQ(real40::RoundExactDoubleToReal40(1 + 0x1p-40), 1 + 0x1p-39);  // halfway: away from zero
  EXPECT_EQ(real40::RoundExactDoubleToReal40(-(1 + 0x1p-40)), -(1 + 0x1p-39));
  EXPECT_EQ(real40::RoundExactDoubleToReal40(1 + 0x1p-40 - 0x1p-52), 1.0);
  EXPECT_TRUE(std::isnan(real40::RoundExactDoubleToReal40(std::nan(""))));
}

TEST(Real40DeathTest, OverflowEndsTheProgramWith205) {
  const W just_below = std::ldexp(W(1), 127) - std::ldexp(W(1), 86);  // 40 ones and a half below 2^127
  EXPECT_EXIT(Real40::Store(just_below), testing::ExitedWithCode(205), "overflow");
  EXPECT_EXIT(Real40::Store(-std::ldexp(W(1), 127)), testing::ExitedWithCode(205), "overflow");
  EXPECT_EXIT(real40::RoundToReal40(std::ldexp(W(1), 200)), testing::ExitedWithCode(205), "overflow");
  EXPECT_EXIT(real40::RoundToReal40(just_below), testing::ExitedWithCode(205), "overflow");
  // The largest value that fits is fine.
  const W largest = std::ldexp(W(1), 127) - std::ldexp(W(1), 87);
  EXPECT_EQ(Real40::Store(largest).Load(), largest);
  EXPECT_EQ(MantissaAndExponent(Real40::Store(largest)).second, 126);
}

}  // namespace

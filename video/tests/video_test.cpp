/*
 * Checks the degree-to-radian conversion down to the last stored bit, then the row table and the
 * pixel writer that depends on it. The pixel tests run InitVideo first because PutPixel takes its
 * offsets from RowOffset, which holds zeros until then.
 */
#include "video/video.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Bytes 1 to 5 hold the mantissa, lowest byte first. Its top bit is replaced by the implied
// leading 1, so neither a sign nor zero can be told from the result. For Rad(90), exponent byte
// 81h gives 129 - 129 - 39 = -39.
std::pair<std::uint64_t, int> MantissaAndExponent(const Real40& r) {
  const Real40::Bytes& b = r.bytes();
  std::uint64_t field = 0;
  for (int i = 0; i < 5; ++i) field |= std::uint64_t{b[1 + i]} << (8 * i);
  return {(field & ((std::uint64_t{1} << 39) - 1)) | (std::uint64_t{1} << 39), b[0] - 129 - 39};
}

TEST(Rad, CheckValues) {
  struct Case {
    int x;
    std::uint64_t m;
    int power;  // value = m * 2^power
  };
  const Case cases[] = {
      {1, 0x8EFA351295, -45},   {30, 0x860A91C16C, -40},  {90, 0xC90FDAA221, -39},  {150, 0xA78D3631C7, -38},
      {180, 0xC90FDAA221, -38}, {210, 0xEA927F127C, -38}, {270, 0x96CBE3F999, -37}, {330, 0xB84E8869F4, -37},
      {360, 0xC90FDAA221, -37}, {512, 0x8EFA351295, -36},
  };
  for (const Case& c : cases) {
    const auto [m, power] = MantissaAndExponent(Rad(c.x));
    EXPECT_EQ(m, c.m) << c.x;
    EXPECT_EQ(power, c.power) << c.x;
  }
  EXPECT_EQ(Rad(0).bytes(), Real40::Bytes{});
  EXPECT_EQ(Rad(90).bytes(), (Real40::Bytes{0x81, 0x21, 0xA2, 0xDA, 0x0F, 0x49}));
  EXPECT_EQ(Rad(1).bytes(), (Real40::Bytes{0x7B, 0x95, 0x12, 0x35, 0xFA, 0x0E}));
  EXPECT_NEAR(static_cast<double>(Rad(180).Load()), 3.14159265358830, 1e-14);
  // The bits of pi after C90FDAA221h begin with 68h, under half a unit, so the stored value falls
  // below pi.
  EXPECT_LT(Rad(180).Load(), 3.14159265358979323846L);
}

TEST(Rad, TheDoubleRouteGivesTheSameResultForEveryArgumentUsed) {
  for (int x = 0; x <= 512; ++x) {
    const double q = double(x) * 3.141592653589793 / 180;
    EXPECT_EQ(Rad(x), Real40::Store(q)) << x;
  }
}

TEST(RowOffset, IsFilledByInitVideo) {
  InitVideo();
  for (int y = 0; y < 200; ++y) ASSERT_EQ(RowOffset[y], y * 320);
  EXPECT_EQ(RowOffset[199], 63680);
}

TEST(PutPixel, WritesOneByteThroughTheRowTable) {
  InitVideo();
  pc::Surface s{};
  PutPixel(319, 199, 42, s);
  EXPECT_EQ(s[63999], 42);
  PutPixel(0, 0, 1, s);
  PutPixel(100, 100, 2, s);
  // x beyond the row reaches into the next one, as the offset arithmetic says.
  PutPixel(320, 0, 3, s);
  EXPECT_EQ(s[0], 1);
  EXPECT_EQ(s[32100], 2);
  EXPECT_EQ(s[320], 3);
  int written = 0;
  // All four colours written are nonzero, so this count exposes any stray write.
  for (auto b : s) written += b != 0;
  EXPECT_EQ(written, 4);
}

TEST(PutPixel, DropsWritesOutsideTheVisibleBytes) {
  InitVideo();
  pc::Surface s{};
  PutPixel(0, 200, 9, s);
  // As an unsigned row, -1 becomes 65535 and is rejected before the table is read.
  PutPixel(0, -1, 9, s);
  PutPixel(320, 199, 9, s);    // offset 64000
  PutPixel(-1, 0, 9, s);       // offset 65535
  PutPixel(32767, 199, 9, s);  // wraps to 30911
  for (std::size_t i = 0; i < s.size(); ++i) {
    // 63680 + 32767 - 65536 = 30911 is a visible offset, so that write lands.
    if (i != 30911) {
      ASSERT_EQ(s[i], 0) << i;
    }
  }
  EXPECT_EQ(s[30911], 9);
}

}  // namespace

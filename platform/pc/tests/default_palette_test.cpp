/*
 * Checks the default palette and the scaling of its six-bit components to eight bits. A
 * parameterised test looks at chosen entries from each colour group, so a failure points at the
 * group that is wrong. Two further tests walk all 256 entries, one against a reference table and
 * one for the range of the components. The last test compares the scaling with a written-out table
 * of 64 results.
 */
#include "platform/pc/default_palette.h"

#include <gtest/gtest.h>

#include "tests/support/vga_palette.h"

namespace pc {
namespace {

struct Entry {
  int index;
  Rgb6 colour;
};

// Each Entry value becomes a test of its own, so one wrong colour does not hide the result of the
// others.
class DefaultPaletteTest : public ::testing::TestWithParam<Entry> {};

TEST_P(DefaultPaletteTest, Entry) {
  const Entry e = GetParam();
  const Rgb6 got = DefaultPalette()[e.index];
  // The components are widened to int because a stream would print a std::uint8_t as a character.
  EXPECT_EQ(got, e.colour) << "entry " << e.index << " is (" << int{got.r} << ", " << int{got.g} << ", " << int{got.b}
                           << ")";
}

INSTANTIATE_TEST_SUITE_P(
    Groups, DefaultPaletteTest,
    ::testing::Values(
        // The EGA colours, brown among them.
        Entry{0, {0, 0, 0}}, Entry{1, {0, 0, 42}}, Entry{6, {42, 21, 0}}, Entry{7, {42, 42, 42}},
        Entry{8, {21, 21, 21}}, Entry{9, {21, 21, 63}}, Entry{14, {63, 63, 21}}, Entry{15, {63, 63, 63}},
        // Greys.
        Entry{16, {0, 0, 0}}, Entry{17, {5, 5, 5}}, Entry{23, {24, 24, 24}}, Entry{28, {45, 45, 45}},
        Entry{31, {63, 63, 63}},
        // High intensity: high, medium and low saturation.
        Entry{32, {0, 0, 63}}, Entry{33, {16, 0, 63}}, Entry{36, {63, 0, 63}}, Entry{40, {63, 0, 0}},
        Entry{43, {63, 47, 0}}, Entry{44, {63, 63, 0}}, Entry{48, {0, 63, 0}}, Entry{52, {0, 63, 63}},
        Entry{55, {0, 16, 63}}, Entry{56, {31, 31, 63}}, Entry{64, {63, 31, 31}}, Entry{79, {31, 39, 63}},
        Entry{80, {45, 45, 63}}, Entry{90, {63, 54, 45}}, Entry{103, {45, 49, 63}},
        // Medium intensity.
        Entry{104, {0, 0, 28}}, Entry{112, {28, 0, 0}}, Entry{120, {0, 28, 0}}, Entry{128, {14, 14, 28}},
        Entry{140, {28, 28, 14}}, Entry{152, {20, 20, 28}}, Entry{175, {20, 22, 28}},
        // Low intensity.
        Entry{176, {0, 0, 16}}, Entry{186, {16, 8, 0}}, Entry{200, {8, 8, 16}}, Entry{215, {10, 16, 8}},
        Entry{224, {11, 11, 16}}, Entry{232, {16, 11, 11}}, Entry{247, {11, 12, 16}},
        // The blacks at the end.
        Entry{248, {0, 0, 0}}, Entry{255, {0, 0, 0}}));

// Every entry against the documented table: one wrong level of one group
// changes six entries, which a sample can miss.
TEST(DefaultPalette, EveryEntryIsTheDocumentedOne) {
  const Palette& palette = DefaultPalette();
  for (int n = 0; n < 256; ++n) {
    // The reference table has a colour type of its own, so its components are repacked into an
    // Rgb6 before the comparison.
    const testing_palette::Colour6 want = testing_palette::kVgaDefaultPalette[static_cast<std::size_t>(n)];
    const Rgb6 got = palette[n];
    EXPECT_EQ(got, (Rgb6{want.r, want.g, want.b}))
        << "entry " << n << " is (" << int{got.r} << ", " << int{got.g} << ", " << int{got.b} << "), not ("
        << int{want.r} << ", " << int{want.g} << ", " << int{want.b} << ")";
  }
}

TEST(DefaultPalette, NoComponentAboveSixBits) {
  // Six bits hold 0 to 63; a larger value would scale past 255 and be cut to eight bits.
  for (const Rgb6& e : DefaultPalette()) {
    EXPECT_LE(e.r, 63);
    EXPECT_LE(e.g, 63);
    EXPECT_LE(e.b, 63);
  }
}

TEST(Scale6To8, EveryIntensityToTheNearestOfTheFullRange) {
  // c * 255 / 63, rounded to nearest: 0 is black, 63 full white.
  constexpr std::uint8_t kExpected[64] = {
      0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  45,  49,  53,  57,  61,  65,  69,  73,  77,  81,  85,
      89,  93,  97,  101, 105, 109, 113, 117, 121, 125, 130, 134, 138, 142, 146, 150, 154, 158, 162, 166, 170, 174,
      178, 182, 186, 190, 194, 198, 202, 206, 210, 215, 219, 223, 227, 231, 235, 239, 243, 247, 251, 255,
  };
  // Intensity 11 is 44.52 before rounding: (11 * 255 + 31) / 63 = 2836 / 63, which gives 45.
  for (int c = 0; c < 64; ++c) EXPECT_EQ(Scale6To8(static_cast<std::uint8_t>(c)), kExpected[c]) << c;
}

}  // namespace
}  // namespace pc

/*
 * Writes a screen with the native PNG writer and reads the file back: indices unchanged, palette
 * widened to 8 bits, pixel shape 6:5. The expected colours come from a VGA table in the test
 * support, not from DefaultPalette, so a wrong default is noticed as well. Two paths that cannot
 * take the file check the error text.
 */
#include "platform/capture/png_writer.h"

#include <gtest/gtest.h>

#include "platform/pc/default_palette.h"
#include "tests/support/png_reader.h"
#include "tests/support/run_program.h"
#include "tests/support/vga_palette.h"

namespace pc {
namespace {

TEST(WritePng, StoresTheBytesAsIndicesWithThePaletteAndTheCrtShape) {
  Surface pixels{};
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 320);
  Palette palette = DefaultPalette();
  palette[200] = {63, 32, 1};
  const std::string path = testing_support::TempDir() + "/shot.png";
  std::string error;
  ASSERT_TRUE(WritePng(path, pixels, palette, &error)) << error;

  auto png = testing_support::ReadIndexedPng(path);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 320);
  EXPECT_EQ(png->height, 200);
  EXPECT_EQ(png->bit_depth, 8);
  EXPECT_EQ(png->pixels, std::vector<std::uint8_t>(pixels.begin(), pixels.end()));
  ASSERT_EQ(png->palette.size(), 256u);
  EXPECT_EQ(png->palette[200], (std::array<std::uint8_t, 3>{255, 130, 4}));
  EXPECT_EQ(png->palette[15], (std::array<std::uint8_t, 3>{255, 255, 255}));
  for (int n = 0; n < 256; ++n) {
    // Entry 200 was replaced above, so the table does not hold for it.
    if (n == 200) continue;
    const auto c = testing_palette::kVgaDefaultPalette[static_cast<std::size_t>(n)];
    const std::array<std::uint8_t, 3> want{testing_palette::To8Bits(c.r), testing_palette::To8Bits(c.g),
                                           testing_palette::To8Bits(c.b)};
    EXPECT_EQ(png->palette[static_cast<std::size_t>(n)], want) << "entry " << n;
  }
  ASSERT_TRUE(png->has_phys);
  EXPECT_EQ(png->phys_x * 5, png->phys_y * 6);  // pixels 1.2 times as tall as wide
}

TEST(WritePng, ReportsAPathThatCannotBeWritten) {
  std::string error;
  EXPECT_FALSE(WritePng("/nonexistent-dir/x.png", Surface{}, DefaultPalette(), &error));
  EXPECT_EQ(error, "No such file or directory");
  // This device opens like a file but refuses the data, so the error has to come from writing or
  // closing, not from opening.
  EXPECT_FALSE(WritePng("/dev/full", Surface{}, DefaultPalette(), &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace pc

// The built program, run as a user would, headless.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "plasma-palette/plasma_palette.h"
#include "tests/support/program_checks.h"
#include "tests/support/headless_run.h"

namespace plasma_palette {
namespace {

using testing_support::kEnterBreak;
using testing_support::PlasmaPalette;
using testing_support::ScreenAfter;

constexpr std::uint8_t kEscBreak = 0x81;

std::vector<std::array<std::uint8_t, 3>> ExpectedPngPalette() {
  std::vector<std::array<std::uint8_t, 3>> plte;
  for (int n = 0; n < 256; ++n) {
    const Colour c = PaletteColour(static_cast<std::uint8_t>(n));
    plte.push_back({pc::Scale6To8(c.r), pc::Scale6To8(c.g), pc::Scale6To8(c.b)});
  }
  return plte;
}

TEST(EndToEnd, DrawsTheFramesSilentlyInItsOwnPalette) {
  struct Case {
    std::vector<std::string> args;
    int frames;
    std::uint8_t port;
  };
  const Case cases[] = {
      {{"--frames", "1"}, 1, kEnterBreak},
      {{"--frames", "3"}, 3, kEnterBreak},
      // An Esc already released shows as its break code and stops nothing.
      {{"--keys", "Esc", "--frames", "3"}, 3, kEscBreak},
  };
  for (const Case& c : cases) {
    const std::string what = c.args[0] + " " + c.args[1];
    const auto shot = testing_support::RunHeadless(PlasmaPalette().binary, c.args);
    ASSERT_FALSE(shot.run.timed_out) << what;
    EXPECT_EQ(shot.run.exit_code, 0) << what << shot.run.err;
    EXPECT_EQ(shot.run.out, "") << what;
    EXPECT_EQ(shot.run.err, "") << what;
    ASSERT_TRUE(shot.png) << what;
    EXPECT_EQ(shot.png->pixels, ScreenAfter(PlasmaPalette(), c.frames, c.port)) << what;
    EXPECT_EQ(shot.png->palette, ExpectedPngPalette()) << what;
    // The byte on the port reaches the picture: a run that saw another byte
    // would have drawn another one.
    if (c.frames > 0 && c.port != kEnterBreak) {
      EXPECT_NE(shot.png->pixels, ScreenAfter(PlasmaPalette(), c.frames, kEnterBreak)) << what;
    }
  }
}

TEST(EndToEnd, NoFrameAtAllLeavesNoScreenshot) {
  const auto shot = testing_support::RunHeadless(PlasmaPalette().binary, {"--frames", "0"});
  testing_support::ExpectNoFrame(shot, {}, PlasmaPalette().name, "--frames 0");
}

TEST(EndToEnd, BadOptionsAndHelp) { testing_support::ExpectOptionHandling(PlasmaPalette()); }

}  // namespace
}  // namespace plasma_palette

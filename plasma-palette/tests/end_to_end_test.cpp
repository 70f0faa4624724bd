// The built program, run as a user would, headless.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "plasma-palette/plasma_palette.h"
#include "tests/support/headless_run.h"
#include "tests/support/program_checks.h"
#include "tests/support/run_program.h"

namespace plasma_palette {
namespace {

// Port 60h at the first frame start when the host types nothing: the release
// of Enter that started the program.
constexpr std::uint8_t kEnterBreak = 0x9C;
constexpr std::uint8_t kEscBreak = 0x81;

// What the screen holds after `frames` frames with the port showing `port`.
std::vector<std::uint8_t> ExpectedPixels(int frames, std::uint8_t port) {
  const SineTableType table = BuildSineTable();
  auto surface = std::make_unique<pc::Surface>();
  LoopState state;
  for (int i = 0; i < frames; ++i) Step(table, state, port, *surface);
  return {surface->begin(), surface->end()};
}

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
    const auto shot = testing_support::RunHeadless(PLASMA_PALETTE_BIN, c.args);
    ASSERT_FALSE(shot.run.timed_out) << what;
    EXPECT_EQ(shot.run.exit_code, 0) << what << shot.run.err;
    EXPECT_EQ(shot.run.out, "") << what;
    EXPECT_EQ(shot.run.err, "") << what;
    ASSERT_TRUE(shot.png) << what;
    EXPECT_EQ(shot.png->pixels, ExpectedPixels(c.frames, c.port)) << what;
    EXPECT_EQ(shot.png->palette, ExpectedPngPalette()) << what;
  }
}

TEST(EndToEnd, NoFrameAtAllLeavesNoScreenshot) {
  const auto shot = testing_support::RunHeadless(PLASMA_PALETTE_BIN, {"--frames", "0"});
  testing_support::ExpectNoFrame(shot, {}, "plasma-palette", "--frames 0");
}

TEST(EndToEnd, ThePortByteReachesThePicture) {
  // Frame 1 differs in its first pixel between the two port bytes.
  EXPECT_NE(ExpectedPixels(1, kEnterBreak), ExpectedPixels(1, kEscBreak));
}

TEST(EndToEnd, BadOptionsAndHelp) {
  auto bad = testing_support::Run(PLASMA_PALETTE_BIN, {"extra"});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_NE(bad.err.find("plasma-palette: "), std::string::npos) << bad.err;
  auto help = testing_support::Run(PLASMA_PALETTE_BIN, {"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out.rfind("Usage: plasma-palette", 0), 0u);
  EXPECT_NE(help.out.find("\n  Esc stops the program (it reads the keyboard port once a frame; a tap\n"),
            std::string::npos)
      << help.out;
  EXPECT_EQ(help.out.find("Any key"), std::string::npos);
}

}  // namespace
}  // namespace plasma_palette

// The four built programs, run as a user would, headless: one table of cases
// over the catalogue, each case run for every program it applies to.
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "plasma-palette/plasma_palette.h"
#include "tests/support/headless_run.h"
#include "tests/support/program_checks.h"
#include "tests/support/programs.h"

namespace testing_support {

// Test names and messages say which program, not where it is.
void PrintTo(const ProgramEntry* program, std::ostream* out) { *out << program->name; }

namespace {

class EndToEnd : public testing::TestWithParam<const ProgramEntry*> {
 protected:
  const ProgramEntry& program() const { return *GetParam(); }
};

TEST_P(EndToEnd, DrawsFramesUntilTheStopKeyAndWritesItsLines) { ExpectFramesUntilTheStopKey(program(), {1, 3, 15}); }

// Runs that end before the first frame: the program's lines (none for
// plasma-palette, which writes none), no screenshot, one line that says so.
TEST_P(EndToEnd, NoFrameWhenTheStopComesFirst) {
  struct Case {
    std::vector<std::string> args;
    bool queue_only;  // a case about keys in the BIOS queue, which plasma-palette does not read
    const char* why;
  };
  const Case cases[] = {
      {{"--keys", "F1", "--frames", "5"}, true, "an extended key holds back its scan code"},
      {{"--keys", "Up", "--frames", "5"}, true, "an extended key holds back its scan code"},
      {{"--keys", "a,b", "--frames", "5"}, true, "two keys leave the second waiting"},
      {{"--keys", "Enter", "--frames", "0"}, true, "the stop key is typed before the first frame"},
      {{"--frames", "0"}, false, "the stop comes before the first frame"},
  };
  for (const Case& c : cases) {
    if (c.queue_only && !program().reads_queue()) continue;
    std::string what = program().name;
    for (const auto& a : c.args) what += " " + a;
    ExpectNoFrame(RunHeadless(program().binary, c.args), program().Text(), program().name, what + ": " + c.why);
  }
}

TEST_P(EndToEnd, BadOptionsAndHelp) { ExpectOptionHandling(program()); }

INSTANTIATE_TEST_SUITE_P(Program, EndToEnd, testing::ValuesIn(AllPrograms()),
                         [](const testing::TestParamInfo<const ProgramEntry*>& info) {
                           std::string name = info.param->name;
                           for (char& ch : name) ch = ch == '-' ? '_' : ch;
                           return name;
                         });

// plasma-palette writes nothing and draws in its own palette, from the byte
// on port 60h at each frame start.
std::vector<std::array<std::uint8_t, 3>> ExpectedPngPalette() {
  std::vector<std::array<std::uint8_t, 3>> plte;
  for (int n = 0; n < 256; ++n) {
    const plasma_palette::Colour c = plasma_palette::PaletteColour(static_cast<std::uint8_t>(n));
    plte.push_back({pc::Scale6To8(c.r), pc::Scale6To8(c.g), pc::Scale6To8(c.b)});
  }
  return plte;
}

// Headless nothing can let a paused run go on: refused before it starts.
TEST(PausedEndToEnd, HeadlessIsRefused) {
  for (const char* display : {"--display=none", "--display=auto"}) {
    const auto r = testing_support::Run(testing_support::PlasmaFixed().binary, {display, "--paused", "--frames", "3"},
                                        std::chrono::seconds(20));
    if (std::string(display) == "--display=auto" && r.exit_code == 0) continue;  // a display was there
    EXPECT_EQ(r.exit_code, 2) << display;
    EXPECT_EQ(r.err, "plasma-fixed: --paused needs a window, a terminal or the page to go on from: not headless\n")
        << display;
    EXPECT_EQ(r.out, "");
  }
}

TEST(PlasmaPaletteEndToEnd, DrawsTheFramesSilentlyInItsOwnPalette) {
  constexpr std::uint8_t kEscBreak = 0x81;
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
    const auto shot = RunHeadless(PlasmaPalette().binary, c.args);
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

}  // namespace
}  // namespace testing_support

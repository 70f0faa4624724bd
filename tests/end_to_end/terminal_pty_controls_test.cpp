// The host's controls in a pseudo-terminal that the test drives and reads as
// a terminal would: the notice in the bottom row below the picture, the
// count of a hot-key recording, the recording's pace, and the terminal's
// focus reports with --pause-on-focus-loss.
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/pty_program.h"
#include "tests/support/run_program.h"
#ifdef PLASMA_TEST_GIF
#include "platform/capture/recorders/tests/gif_reader.h"
#endif

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using namespace testing_support;

// What xterm sends for Ctrl with F2, F6 and F7.
const char kCtrlF2[] = "\x1b[1;5Q";
const char kCtrlF6[] = "\x1b[17;5~";
const char kCtrlF7[] = "\x1b[18;5~";
// The bottom row of the pseudo-terminal's 40, as a cursor position.
const char kBottomRow[] = "\x1b[40;1H";
// What ends the notice's output: its attributes reset.
const char kNoticeEnd[] = "\x1b[0m";

// Every cell of the picture's rows as the screen shows it: character and
// colours.
std::vector<std::string> PictureCells(const PtyScreen& screen, int rows) {
  std::vector<std::string> cells;
  for (int row = 0; row < rows; ++row) {
    std::string line;
    for (int column = 0; column < kColumns; ++column) {
      const VTermScreenCell cell = screen.Cell(row, column);
      line += std::to_string(screen.Glyph(row, column)) + "/" + std::to_string(screen.Background(row, column)) + "/" +
              std::to_string(cell.fg.rgb.red) + "." + std::to_string(cell.fg.rgb.green) + "." +
              std::to_string(cell.fg.rgb.blue) + " ";
    }
    cells.push_back(line);
  }
  return cells;
}

std::string ScreenRow(const std::string& output, int row, std::vector<std::string>* cells = nullptr) {
  PtyScreen screen;
  screen.Write(output);
  if (cells) *cells = PictureCells(screen, kRows - 1);
  return screen.Row(row);
}

// Starts plasma-fixed's animation and waits for its second frame.
void StartAnimation(Program& program) {
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.ReadUntil(kIntro)) << program.output();
  program.Type("\r");
  ASSERT_TRUE(program.ReadUntil(kFrameEnd)) << "no animation";
  ASSERT_TRUE(program.ReadUntil(kFrameEnd, program.output().find(kFrameEnd) + 1)) << "no second frame";
}

// A picture 100 cells wide at 40 rows leaves the bottom row free: the
// pause's notice is there for about a second, the picture's cells are what
// they were, and the row is blank again after.
TEST(PtyControls, TheNoticeIsInTheFreeBottomRowForAMoment) {
  Program program;
  StartAnimation(program);
  const std::size_t before = program.output().size();
  program.Type(kCtrlF7);
  ASSERT_TRUE(program.ReadUntil(" paused ", before)) << "no notice";
  const auto noticed = Clock::now();
  const std::size_t at = program.output().find(" paused ", before);
  ASSERT_TRUE(program.ReadUntil(kNoticeEnd, at));
  std::vector<std::string> shown;
  EXPECT_EQ(ScreenRow(program.output(), kRows - 1, &shown), " paused");

  // Gone after its time, not before: the row blank, every cell of the
  // picture as before.
  const std::size_t after_notice = program.output().find(kNoticeEnd, at);
  ASSERT_TRUE(program.ReadUntil(kBottomRow, after_notice, 5s)) << "the notice stays";
  EXPECT_GE(Clock::now() - noticed, 1s) << "gone too soon";
  ASSERT_TRUE(program.ReadUntil(kNoticeEnd, program.output().find(kBottomRow, after_notice)));
  std::vector<std::string> cleared;
  EXPECT_EQ(ScreenRow(program.output(), kRows - 1, &cleared), "");
  EXPECT_EQ(cleared, shown) << "the picture's cells changed";
  program.Type(kCtrlF7);
  ASSERT_TRUE(program.ReadUntil(" running, 70 frames a second ", after_notice));
  program.Type("x");
  EXPECT_EQ(program.ReadToExit(), 0);
  // The notice was on the alternate screen, which is left.
  EXPECT_NE(program.output().find("\x1b[?1049l", program.output().rfind(" running, ")), std::string::npos);
}

// Twice as wide, the picture takes every row: no notice at all, and the
// pause holds the picture all the same.
TEST(PtyControls, NoFreeRowNoNotice) {
  Program program;
  ASSERT_TRUE(program.started());
  winsize wide{kRows, 2 * kColumns, 0, 0};
  ASSERT_EQ(ioctl(program.master(), TIOCSWINSZ, &wide), 0);
  StartAnimation(program);
  const std::size_t before = program.output().size();
  program.Type(kCtrlF7);
  program.ReadUntil("\x01", before, 1s);  // what comes in a second
  // At most the frame that was being drawn, then nothing.
  const std::size_t last = program.output().rfind(kFrameEnd);
  EXPECT_FALSE(program.ReadUntil(kFrameEnd, last + 1, 2s)) << "frames while paused";
  EXPECT_EQ(program.output().find("paused", before), std::string::npos);
  EXPECT_EQ(program.output().find(kBottomRow, before), std::string::npos);
  program.Type(kCtrlF7);
  EXPECT_TRUE(program.ReadUntil(kFrameEnd, last + 1)) << "not going on";
  program.Type("x");
  EXPECT_EQ(program.ReadToExit(), 0);
}

// A recording by its hot key says how many frames it has every second and
// its name when saved. Its frames keep the starting pace whatever the speed
// keys do meanwhile: at --fps 10 every frame shows for a tenth of a second,
// also those recorded after Ctrl+F2 slowed the run to 5 a second.
TEST(PtyControls, ARecordingCountsItsFramesAndKeepsTheStartingPace) {
  const std::string dir = TempDir();
  Program program(
      {}, "xterm-256color",
      {"--display=terminal", "--terminal-graphics=half", "--fps", "10", "--record-format=gif", "--capture-dir", dir});
  StartAnimation(program);
  std::size_t from = program.output().size();
  program.Type(kCtrlF6);
  ASSERT_TRUE(program.ReadUntil(" recording: plasma-fixed-", from)) << "no notice of the start";
  // The counts, a second apart, and growing.
  const auto count_after = [&](std::size_t from) -> long {
    if (!program.ReadUntil(" frames \x1b[0m", from, 10s)) return -1;
    const std::size_t end = program.output().find(" frames \x1b[0m", from);
    const std::size_t start = program.output().rfind(" recording: ", end);
    if (start == std::string::npos || start < from) return -1;
    return std::strtol(program.output().c_str() + start + 12, nullptr, 10);
  };
  const long first = count_after(from);
  EXPECT_GT(first, 0);
  from = program.output().size();
  program.Type(kCtrlF2);
  ASSERT_TRUE(program.ReadUntil(" 5 frames a second ", from));
  from = program.output().size();
  const long second = count_after(from);
  EXPECT_GT(second, first);
  from = program.output().size();
  const long third = count_after(from);
  EXPECT_GT(third, second);
  from = program.output().size();
  program.Type(kCtrlF6);
  ASSERT_TRUE(program.ReadUntil(" recording saved: plasma-fixed-", from)) << "no notice of the end";
  const std::size_t name_at = program.output().find(" recording saved: ", from) + 18;
  ASSERT_TRUE(program.ReadUntil(" \x1b[0m", name_at));
  const std::string name = program.output().substr(name_at, program.output().find(' ', name_at) - name_at);
  EXPECT_TRUE(name.ends_with(".gif")) << name;
  EXPECT_TRUE(std::filesystem::exists(dir + "/" + name)) << name;
  program.Type("x");
  EXPECT_EQ(program.ReadToExit(), 0);
#ifdef PLASMA_TEST_GIF
  std::string error;
  const auto gif = ReadGif(dir + "/" + name, &error);
  ASSERT_TRUE(gif) << error;
  EXPECT_GE(static_cast<long>(gif->frames.size()), third);
  for (std::size_t i = 0; i < gif->frames.size(); ++i) EXPECT_EQ(gif->frames[i].delay, 10) << "frame " << i;
#endif
}

// With --pause-on-focus-loss the terminal is asked for focus reports: the
// focus going holds the picture, its coming back lets it go on, and the
// reports are turned off again however the run ends. Without the option the
// terminal is never asked, and a report changes nothing.
TEST(PtyControls, FocusReportsPauseOnlyWithTheOptionAndAreTurnedOffOnEveryWayOut) {
  const char kOn[] = "\x1b[?1004h", kOff[] = "\x1b[?1004l";
  struct Case {
    const char* what;
    bool option;
    bool by_signal;
  };
  for (const Case c : {Case{"the option, a key ends it", true, false}, Case{"the option, a signal ends it", true, true},
                       Case{"without", false, false}}) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"--display=terminal", "--terminal-graphics=half"};
    if (c.option) args.push_back("--pause-on-focus-loss");
    Program program({}, "xterm-256color", args);
    StartAnimation(program);
    EXPECT_EQ(program.output().find(kOn) != std::string::npos, c.option);
    std::size_t from = program.output().size();
    program.Type("\x1b[O");
    if (c.option) {
      ASSERT_TRUE(program.ReadUntil(" paused: focus lost ", from)) << "not paused";
      const std::size_t frame = program.output().find(kFrameEnd, program.output().find(" paused: focus lost ", from));
      ASSERT_NE(frame, std::string::npos);
      EXPECT_FALSE(program.ReadUntil(kFrameEnd, frame + 1, 2s)) << "frames out of focus";
      from = program.output().size();
      program.Type("\x1b[I");
      ASSERT_TRUE(program.ReadUntil(" running, 70 frames a second ", from)) << "not going on";
    } else {
      program.ReadUntil("\x01", from, 1s);  // what comes in a second
      from = program.output().size();
    }
    ASSERT_TRUE(program.ReadUntil(kFrameEnd, from)) << "held";
    ASSERT_TRUE(program.ReadUntil(kFrameEnd, program.output().find(kFrameEnd, from) + 1)) << "held";
    if (c.by_signal) {
      kill(program.pid(), SIGTERM);
      EXPECT_EQ(program.ReadToExit(), 128 + SIGTERM);
    } else {
      program.Type("x");
      EXPECT_EQ(program.ReadToExit(), 0);
    }
    const std::string& out = program.output();
    if (c.option) {
      EXPECT_NE(out.find(kOff, out.rfind(kOn)), std::string::npos) << "focus reports left on";
    } else {
      EXPECT_EQ(out.find("focus lost"), std::string::npos);
      EXPECT_EQ(out.find(kOff), std::string::npos);
    }
  }
}

}  // namespace

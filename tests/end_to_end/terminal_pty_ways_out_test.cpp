// The terminal backend on a pseudo-terminal that the test drives itself: the
// ways a run ends (Ctrl+C, signals at any point, a terminal that cannot take
// the display), each leaving the terminal as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/pty_program.h"
#include "tests/support/run_program.h"

namespace {

using namespace std::chrono_literals;
using namespace testing_support;

// Ctrl+C is a key as on a PC: at the prompt it starts the animation, while
// drawing it ends it. Three in a row, with no other key between, stop the
// program as SIGINT does, at the prompt or while drawing.
TEST(Pty, CtrlCIsAKeyAndThreeInARowStopTheProgram) {
  struct Case {
    const char* what;
    std::string at_prompt, while_drawing;
    int exit_code;
  };
  const Case cases[] = {
      {"one at the prompt, one while drawing", "\x03", "\x03", 0},
      {"three at the prompt", "\x03\x03\x03", "", 130},
      {"three while drawing", "\r", "\x03\x03\x03", 130},
      {"another key between", "\x03",
       "\x03"
       "a"
       "\x03\x03",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Program program;
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.ReadUntil(kIntro)) << program.output();
    program.Type(c.at_prompt);
    if (!c.while_drawing.empty()) {
      ASSERT_TRUE(program.ReadUntil(kFrameEnd, program.output().size())) << "no animation";
      program.Type(c.while_drawing);
    }
    const auto code = program.Exit();
    EXPECT_EQ(code, c.exit_code);
    // The closing lines only after the program's own end.
    program.ReadUntil(kLastClosing, 0, std::chrono::seconds(c.exit_code == 0 ? 30 : 1));
    EXPECT_EQ(program.output().find(kLastClosing) != std::string::npos, c.exit_code == 0) << program.output();
  }
}

TEST(Pty, ASignalEndsTheProgramWhileTheTerminalTakesNoOutput) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    Program program;
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.ReadUntil(kIntro)) << program.output();
    program.Type("\r");
    ASSERT_TRUE(program.ReadUntil(kFrameEnd, program.output().size())) << "no animation";
    // The terminal stops reading: the program's output fills it.
    ASSERT_TRUE(program.WaitStalled());
    kill(program.pid(), sig);
    EXPECT_EQ(program.Exit(), 128 + sig) << "still running after a signal";
  }
}

// Settings that the program changes while it runs and must give back.
bool Cooked(const termios& t) {
  return (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && (t.c_lflag & ISIG) && (t.c_oflag & OPOST);
}

// strace delivers the signal at the program's first write, which comes just
// after the terminal was made raw: the gap between taking the terminal and
// any other way out. The run ends there through the host's own way out,
// with the terminal's settings as they were, before the first line.
TEST(Pty, ASignalWhileTheTerminalIsTakenLeavesItAsItWas) {
  const std::string strace = "/usr/bin/strace";
  if (access(strace.c_str(), X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  const struct {
    const char* name;
    int sig;
  } cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Program program({strace, "-qq", "-o", "/dev/null", "-e", "trace=write", "-e",
                     std::string("inject=write:signal=") + c.name + ":when=1"});
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.Exit(), 128 + c.sig);
    EXPECT_FALSE(program.signalled()) << "ended by the signal itself, not by the host";
    const auto after = program.Settings();
    ASSERT_TRUE(after.has_value());
    EXPECT_TRUE(Cooked(*after)) << "lflag " << std::hex << after->c_lflag << " oflag " << after->c_oflag;
    program.ReadUntil(kIntro, 0, 1s);
    EXPECT_EQ(program.output().find(kIntro), std::string::npos) << program.output();
  }
}

// Ctrl+C three times in one read, at the prompt and while drawing: the
// program is interrupted before it sees any of them as a key, so it neither
// starts the animation nor prints its closing lines.
TEST(Pty, ThreeCtrlCInOneReadInterruptTheProgram) {
  const char kAlternateScreen[] = "\x1b[?1049h";
  const char kClosing[] = "I'm gonna say this again";
  for (bool drawing : {false, true}) {
    SCOPED_TRACE(drawing ? "drawing" : "at the prompt");
    Program program;
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.ReadUntil(kIntro)) << program.output();
    if (drawing) {
      program.Type("\r");
      ASSERT_TRUE(program.ReadUntil(kFrameEnd, program.output().size())) << "no animation";
    }
    const std::size_t from = program.output().size();
    program.Type("\x03\x03\x03");
    EXPECT_EQ(program.Exit(), 130);
    program.ReadUntil(kClosing, from, 1s);
    EXPECT_EQ(program.output().find(kClosing, from), std::string::npos) << "closing lines after the interrupt";
    if (!drawing) {
      EXPECT_EQ(program.output().find(kAlternateScreen, from), std::string::npos) << "the animation began";
    }
  }
}

// A dumb terminal (an editor's shell buffer) gets no sequence at all: asked
// for, the terminal display is refused; picked by itself, the program runs
// as it does without a terminal, its lines as plain text.
TEST(Pty, ADumbTerminalGetsNoSequences) {
  {
    SCOPED_TRACE("--display=terminal");
    Program program({}, "dumb");
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.Exit(), 2);
    program.ReadUntil(kIntro, 0, 1s);
    EXPECT_EQ(program.output(), "");
  }
  {
    SCOPED_TRACE("--display=auto");
    Program program({}, "dumb", {"--frames=2"});
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.ReadUntil("is the place to write.")) << program.output();
    EXPECT_EQ(program.Exit(), 0);
    EXPECT_NE(program.output().find("This program will only do one thing :(.\r\n"), std::string::npos);
    EXPECT_EQ(program.output().find('\x1b'), std::string::npos) << program.output();
    const auto after = program.Settings();
    ASSERT_TRUE(after.has_value());
    EXPECT_TRUE(Cooked(*after));
  }
}

// A kitty picture is deleted, with its data, on the way out: by the host
// after a signal it handles, and by the restore the handler of a fatal signal
// writes. The delete comes after the last picture and before the switch back
// to the normal screen.
TEST(Pty, AKittyPictureIsDeletedOnEveryWayOut) {
  const std::string kDelete = "\x1b_Ga=d,d=I,q=2,i=1310\x1b\\";
  const std::string kLeave = "\x1b[?1049l";
  for (int sig : {SIGTERM, SIGQUIT, SIGABRT}) {
    SCOPED_TRACE(sig);
    Program program({}, "xterm-256color", {"--display=terminal", "--terminal-graphics=kitty"});
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.ReadUntil(kIntro)) << program.output();
    program.Type("\r");
    ASSERT_TRUE(program.ReadUntil("\x1b_Ga=T")) << "no kitty picture";
    ASSERT_TRUE(program.ReadUntil(kFrameEnd, program.output().find("\x1b_Ga=T"))) << "no whole frame";
    const std::size_t before = program.output().size();
    kill(program.pid(), sig);
    ASSERT_TRUE(program.ReadUntil(kLeave, before)) << "the alternate screen is left as it is";
    EXPECT_EQ(program.Exit(), 128 + sig);
    const std::string& out = program.output();
    const std::size_t leave = out.find(kLeave, before);
    const std::size_t deleted = out.rfind(kDelete, leave);
    ASSERT_NE(deleted, std::string::npos) << "no delete";
    EXPECT_EQ(out.find("\x1b_Ga=T", deleted), std::string::npos) << "a picture after the delete";
  }
}

// SIGQUIT on the terminal goes through the host as on the other displays:
// the recording is completed and the terminal given back, then the signal
// ends the program by its own effect.
TEST(Pty, SigquitCompletesTheRecordingBeforeItsOwnEffect) {
  const std::string dir = testing_support::TempDir();
  const std::string gif = dir + "/quit.gif";
  Program program({}, "xterm-256color", {"--display=terminal", "--terminal-graphics=half", "--record", gif});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.ReadUntil(kIntro)) << program.output();
  program.Type("\r");
  ASSERT_TRUE(program.ReadUntil(kFrameEnd)) << "no frame";
  const std::size_t first = program.output().find(kFrameEnd);
  ASSERT_TRUE(program.ReadUntil(kFrameEnd, first + 1)) << "no second frame";
  const std::size_t before = program.output().size();
  kill(program.pid(), SIGQUIT);
  ASSERT_TRUE(program.ReadUntil("\x1b[?1049l", before)) << "the alternate screen is left as it is";
  EXPECT_EQ(program.Exit(), 128 + SIGQUIT);
  EXPECT_TRUE(program.signalled());
  std::ifstream in(gif, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(bytes.starts_with("GIF89a"));
  EXPECT_TRUE(bytes.ends_with(";")) << "the recording has no trailer";
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator{}), 1);
}

}  // namespace

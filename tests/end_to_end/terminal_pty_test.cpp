// The terminal backend on a pseudo-terminal that the test drives itself, so
// that the test decides when the terminal reads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/display/backend_factories.h"
#include "platform/pc/machine.h"
#include "platform/display/terminal/placement.h"
#include "tests/support/programs.h"
#include "tests/support/spawn.h"
#include "tests/support/run_program.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kColumns = 100, kRows = 40;

// A new pseudo-terminal of kColumns x kRows: the master's descriptor, and the
// slave's path.
// The terminal's size in pixels, when given (else 0).
int OpenMaster(std::string* slave, int width_pixels = 0, int height_pixels = 0) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  *slave = ptsname(master);
  winsize ws{};
  ws.ws_col = kColumns;
  ws.ws_row = kRows;
  ws.ws_xpixel = static_cast<unsigned short>(width_pixels);
  ws.ws_ypixel = static_cast<unsigned short>(height_pixels);
  ioctl(master, TIOCSWINSZ, &ws);
  return master;
}

// Whatever the terminal has to read now, without waiting.
std::string ReadAvailable(int master) {
  std::string out;
  char buf[65536];
  for (;;) {
    pollfd pfd{master, POLLIN, 0};
    if (poll(&pfd, 1, 0) <= 0 || !(pfd.revents & POLLIN)) return out;
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

int Unread(int master) {
  int n = 0;
  ioctl(master, FIONREAD, &n);
  return n;
}

// A program (plasma-fixed unless told) run on the slave as its controlling
// terminal; `launcher` (a tracer, say) runs it when given. With -v its
// standard error is the terminal too. `pixels`: the terminal's size in
// pixels, when it tells one.
class Program {
 public:
  explicit Program(std::vector<std::string> launcher = {}, std::string term = "xterm-256color",
                   std::vector<std::string> args = {"--display=terminal", "--terminal-graphics=half"},
                   const std::string& binary = PLASMA_FIXED_BIN, std::pair<int, int> pixels = {0, 0}) {
    master_ = OpenMaster(&slave_, pixels.first, pixels.second);
    const bool verbose = std::find(args.begin(), args.end(), "-v") != args.end();
    if (master_ < 0) return;
    const std::size_t launcher_size = launcher.size();
    launcher.push_back(binary);
    launcher.insert(launcher.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : launcher) argv.push_back(a.data());
    argv.push_back(nullptr);
    // A traced process cannot have its leaks checked.
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    if (launcher_size > 0) asan += ":detect_leaks=0";
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      const int fd = open(slave_.c_str(), O_RDWR);
      if (fd < 0) _exit(120);
      ioctl(fd, TIOCSCTTY, 0);
      dup2(fd, 0);
      dup2(fd, 1);
      if (verbose) dup2(fd, 2);
      if (fd > 2) close(fd);
      // The fatal signals of the tests leave no core file behind.
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      setenv("TERM", term.c_str(), 1);
      setenv("COLORTERM", "truecolor", 1);
      setenv("ASAN_OPTIONS", asan.c_str(), 1);
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      execv(argv[0], argv.data());
      _exit(121);
    }
  }
  ~Program() {
    if (pid_ > 0 && !code_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  bool started() const { return master_ >= 0 && pid_ > 0; }
  int master() const { return master_; }
  pid_t pid() const { return pid_; }
  const std::string& output() const { return output_; }
  bool signalled() const { return signalled_; }

  // The terminal's settings as they are now.
  std::optional<termios> Settings() const {
    const int fd = open(slave_.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    termios t{};
    const bool read = tcgetattr(fd, &t) == 0;
    close(fd);
    if (!read) return std::nullopt;
    return t;
  }

  void Type(const std::string& keys) const { ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }

  // Reads (and keeps) the output until it holds `text` after `from`.
  bool ReadUntil(const std::string& text, std::size_t from = 0, std::chrono::seconds limit = 30s) {
    for (const auto end = Clock::now() + limit; Clock::now() < end;) {
      if (output_.find(text, from) != std::string::npos) return true;
      pollfd pfd{master_, POLLIN, 0};
      if (poll(&pfd, 1, 50) > 0) output_ += ReadAvailable(master_);
    }
    return output_.find(text, from) != std::string::npos;
  }

  // Without reading: waits until the terminal's input is full and the
  // program writes no more.
  bool WaitStalled(std::chrono::seconds limit = 30s) const {
    int last = -1;
    for (const auto end = Clock::now() + limit; Clock::now() < end;) {
      std::this_thread::sleep_for(300ms);
      const int now = Unread(master_);
      if (now == last && now > 0) return true;
      last = now;
    }
    return false;
  }

  // Reads (and keeps) the output until the program has ended; its exit code.
  std::optional<int> ReadToExit(std::chrono::seconds limit = 30s) {
    for (const auto end = Clock::now() + limit; Clock::now() < end;) {
      pollfd pfd{master_, POLLIN, 0};
      if (poll(&pfd, 1, 20) > 0) output_ += ReadAvailable(master_);
      if (Exit(0s)) break;
    }
    output_ += ReadAvailable(master_);
    return code_;
  }

  // The exit code (128 + the signal when killed by one), or nothing when the
  // program is still running after `limit`.
  std::optional<int> Exit(std::chrono::seconds limit = 30s) {
    if (code_) return code_;
    for (const auto end = Clock::now() + limit;; std::this_thread::sleep_for(20ms)) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        signalled_ = WIFSIGNALED(status);
        code_ = testing_support::ExitCode(status);
        return code_;
      }
      if (Clock::now() >= end) return std::nullopt;
    }
  }

 private:
  std::string slave_;
  int master_ = -1;
  pid_t pid_ = -1;
  std::optional<int> code_;
  bool signalled_ = false;
  std::string output_;
};

const char kIntro[] = "This program will only do one thing";
const char kFrameEnd[] = "\x1b[?2026l";
const char kLastClosing[] = " is the place to write.";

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
      {"another key between", "\x03", "\x03" "a" "\x03\x03", 0},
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

// A terminal that takes no more output holds no frame back: the frames it
// cannot take are dropped, and the program runs on at its own pace, here to
// the end of an unpaced run of many frames.
TEST(Pty, FramesTheTerminalCannotTakeAreDroppedAndTheRunGoesOn) {
  Program program({}, "xterm-256color", {"--display=terminal", "--terminal-graphics=half", "--fps", "0", "--frames", "20000"});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.ReadUntil(kIntro)) << program.output();
  program.Type("\r");
  ASSERT_TRUE(program.ReadUntil(kFrameEnd, program.output().size())) << "no animation";
  // From here on the terminal reads nothing.
  EXPECT_EQ(program.Exit(std::chrono::seconds(60)), 0) << "held up by the terminal";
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

// With auto, the program asks the terminal first; what the terminal answers
// (or not) decides the picture, and no answer ever reaches it as a key.
TEST(Pty, AutoAsksTheTerminalAndDrawsInTheWayItAnswers) {
  const std::string query =
      "\x1b_Gi=1311,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[?1;1;0S\x1b[?2;1;0S\x1b[16t\x1b[14t\x1b[c";
  const char kAlternate[] = "\x1b[?1049h";
  const char kSextant[] = "\xf0\x9f\xac";  // U+1FB00 to U+1FB3B start so
  // Quadrants of two parts in one colour and two in the other, which only
  // the quadrant mosaic writes: U+2596 to U+259F are E2 96 96 to E2 96 9F.
  const auto quadrants = [](const std::string& s) {
    for (std::size_t at = s.find("\xe2\x96"); at != std::string::npos; at = s.find("\xe2\x96", at + 1)) {
      if (at + 2 < s.size() && static_cast<unsigned char>(s[at + 2]) >= 0x96 &&
          static_cast<unsigned char>(s[at + 2]) <= 0x9f) {
        return true;
      }
    }
    return false;
  };
  // No answer: after the short wait, a mosaic of what common fonts have
  // (quadrants), except in the terminal that draws sextants itself; Enter
  // typed during the wait is the key at the prompt.
  struct Mosaic {
    const char* term;
    bool sextants;
  };
  for (const Mosaic& m : {Mosaic{"xterm-256color", false}, Mosaic{"xterm-kitty", true}}) {
    SCOPED_TRACE(m.term);
    Program program({}, m.term, {"--display=terminal", "--terminal-graphics=auto"});
    ASSERT_TRUE(program.started());
    const auto start = Clock::now();
    ASSERT_TRUE(program.ReadUntil(query)) << program.output();
    program.Type("\r");
    ASSERT_TRUE(program.ReadUntil(kIntro)) << program.output();
    EXPECT_LT(Clock::now() - start, 5s);
    ASSERT_TRUE(program.ReadUntil(kFrameEnd)) << "no animation";
    const std::size_t first = program.output().find(kFrameEnd);
    ASSERT_TRUE(program.ReadUntil(kFrameEnd, first + 1)) << "no second frame";
    const std::string frames = program.output().substr(program.output().find(kAlternate));
    EXPECT_EQ(frames.find(kSextant) != std::string::npos, m.sextants);
    EXPECT_EQ(quadrants(frames), !m.sextants);
    program.Type("x");
    EXPECT_EQ(program.Exit(), 0);
  }
  {
    // A VT340 with 16 colour registers: sixel images of at most 16 colours.
    Program program({}, "xterm-256color", {"--display=terminal", "--terminal-graphics=auto"});
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.ReadUntil(query)) << program.output();
    program.Type("\x1b[?1;0;16S\x1b[?2;0;1000;1000S\x1b[?63;1;2;4;6c");
    ASSERT_TRUE(program.ReadUntil(kIntro)) << program.output();
    // The replies were no key: the program still waits at its prompt.
    std::this_thread::sleep_for(600ms);
    program.ReadUntil(kAlternate, 0, 0s);
    EXPECT_EQ(program.output().find(kAlternate), std::string::npos);
    program.Type("\r");
    // Images follow one another (the first, of the cleared screen, in one
    // colour); their colour registers, "#N;2;R;G;B", are at most 16.
    std::size_t most = 0, from = 0;
    for (int frame = 0; frame < 10; ++frame) {
      ASSERT_TRUE(program.ReadUntil("\x1bP0;1;0q", from)) << "no sixel image";
      const std::size_t image = program.output().find("\x1bP0;1;0q", from);
      ASSERT_TRUE(program.ReadUntil("\x1b\\", image));
      from = program.output().find("\x1b\\", image);
      const std::string sixel = program.output().substr(image, from - image);
      std::set<int> defined;
      for (std::size_t at = sixel.find('#'); at != std::string::npos; at = sixel.find('#', at + 1)) {
        const std::size_t semi = sixel.find(';', at);
        if (semi != std::string::npos && sixel.compare(semi, 3, ";2;") == 0) defined.insert(std::stoi(sixel.substr(at + 1)));
      }
      ASSERT_FALSE(defined.empty());
      EXPECT_LT(*defined.rbegin(), 16);
      most = std::max(most, defined.size());
    }
    EXPECT_EQ(most, 16u);
    program.Type("x");
    EXPECT_EQ(program.Exit(), 0);
  }
  {
    // Replies that come after the wait are no keys either.
    Program program({}, "xterm-256color", {"--display=terminal", "--terminal-graphics=auto"});
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.ReadUntil(kIntro)) << program.output();
    program.Type("\x1b_Gi=1311;OK\x1b\\\x1b[6;20;10t\x1b[?62;4c");
    std::this_thread::sleep_for(600ms);
    program.ReadUntil(kAlternate, 0, 0s);
    EXPECT_EQ(program.output().find(kAlternate), std::string::npos);
    program.Type("\r");
    ASSERT_TRUE(program.ReadUntil(kFrameEnd)) << "no animation";
    program.Type("x");
    EXPECT_EQ(program.Exit(), 0);
  }
}

// A sixel image larger than the terminal's largest is dropped by the
// terminal: the picture is fitted inside the size the terminal tells, and a
// terminal that tells none gets the mosaic, with the reason on one -v line.
TEST(Pty, SixelFitsTheLargestImageTheTerminalTakes) {
  struct Case {
    const char* what;
    std::string geometry_reply;
    std::string raster;  // the image's size, as its header gives it; empty: no image
    const char* verbose;
  };
  const Case cases[] = {
      // 100 x 40 cells of 10 x 20 pixels: 1000 x 780 above the last row.
      {"no limit", "\x1b[?2;0;2000;2000S", "\"1;1;1000;750#", "terminal graphics: sixel, 256 colour registers, at most 2000 x 2000"},
      {"at most 400 x 300", "\x1b[?2;0;400;300S", "\"1;1;400;300#", "terminal graphics: sixel, 256 colour registers, at most 400 x 300"},
      {"at most 900 wide", "\x1b[?2;0;900;2000S", "\"1;1;900;675#", "terminal graphics: sixel, 256 colour registers, at most 900 x 2000"},
      {"no geometry told", "\x1b[?2;3;0;0S", "",
       "terminal graphics: quadrant mosaic in 24-bit colour, cells of 10 x 20 pixels (the terminal has sixel but did "
       "not tell its largest image; common fonts have quadrants but no sextants); colours: COLORTERM=truecolor\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Program program({}, "xterm-256color", {"--display=terminal", "--terminal-graphics=auto", "-v"}, PLASMA_FIXED_BIN,
                    {1000, 800});
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.ReadUntil("\x1b[c")) << program.output();
    program.Type("\x1b[?1;0;256S" + c.geometry_reply + "\x1b[6;20;10t\x1b[?63;1;2;4;6c");
    ASSERT_TRUE(program.ReadUntil(kIntro)) << program.output();
    EXPECT_NE(program.output().find(c.verbose), std::string::npos) << program.output();
    EXPECT_EQ(program.output().find("terminal graphics:"), program.output().rfind("terminal graphics:"));
    program.Type("\r");
    ASSERT_TRUE(program.ReadUntil(kFrameEnd)) << "no animation";
    const std::size_t first = program.output().find(kFrameEnd);
    ASSERT_TRUE(program.ReadUntil(kFrameEnd, first + 1)) << "no second frame";
    const std::string& out = program.output();
    if (c.raster.empty()) {
      EXPECT_EQ(out.find("\x1bP"), std::string::npos);
    } else {
      // Every image of that size (the first is of the cleared screen).
      std::size_t images = 0;
      for (std::size_t at = out.find("\x1bP0;1;0q"); at != std::string::npos; at = out.find("\x1bP0;1;0q", at + 1)) {
        ++images;
        EXPECT_EQ(out.compare(at + 8, c.raster.size(), c.raster), 0) << out.substr(at + 8, 20);
      }
      EXPECT_GE(images, 1u);
    }
    program.Type("x");
    EXPECT_EQ(program.Exit(), 0);
  }
}

// The picture as a terminal shows it, from all the output so far.
class Screen {
 public:
  Screen() : vt_(vterm_new(kRows, kColumns)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
  }
  ~Screen() { vterm_free(vt_); }
  void Write(const std::string& s) { vterm_input_write(vt_, s.data(), s.size()); }
  // The characters of a row, without the blanks at its end.
  std::string Row(int row) const {
    std::string text;
    for (int column = 0; column < kColumns; ++column) {
      const std::uint32_t c = Glyph(row, column);
      text += c > 0 && c < 0x80 ? static_cast<char>(c) : c == 0 ? ' ' : '?';
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  std::uint32_t Glyph(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    return cell.chars[0];
  }
  // The cell's background as 0xRRGGBB, or -1 for the terminal's default.
  long Background(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    if (VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) return -1;
    vterm_screen_convert_color_to_rgb(screen_, &cell.bg);
    return long{cell.bg.rgb.red} << 16 | long{cell.bg.rgb.green} << 8 | cell.bg.rgb.blue;
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

TEST(Pty, AfterTheTerminalStalledTheWholePictureIsDrawnAgain) {
  Program program;
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.ReadUntil(kIntro)) << program.output();
  program.Type("\r");
  ASSERT_TRUE(program.ReadUntil(kFrameEnd, program.output().size())) << "no animation";
  ASSERT_TRUE(program.WaitStalled());
  // Reading again: more frames come, and after them the screen shows the
  // whole picture, with nothing of a frame that was cut off.
  std::size_t from = program.output().size();
  for (int frame = 0; frame < 5; ++frame) {
    ASSERT_TRUE(program.ReadUntil(kFrameEnd, from)) << "no frame after the stall";
    from = program.output().find(kFrameEnd, from) + std::strlen(kFrameEnd);
  }
  Screen screen;
  screen.Write(program.output().substr(0, from));
  const auto place = pc::terminal::FitPicture(kColumns, kRows, pc::Aspect::kCrt);
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const bool inside = row >= place.top && row < place.top + place.height / 2 && column >= place.left &&
                          column < place.left + place.width;
      const std::uint32_t glyph = screen.Glyph(row, column);
      ASSERT_TRUE(inside ? glyph == 0x2580 : (glyph == 0 || glyph == ' '))
          << "row " << row << " column " << column << ": U+" << std::hex << glyph;
    }
  }
  program.Type("x");
  EXPECT_EQ(program.Exit(), 0);
}

// The mosaic takes the shape of the cells the terminal tells (its size in
// pixels, or its replies), and stands on the monitor's black, not the
// terminal's own background.
TEST(Pty, TheMosaicTakesTheCellsShapeOnBlack) {
  struct Case {
    const char* what;
    std::pair<int, int> pixels;  // the terminal's 100 x 40 cells, where told
    std::string replies;         // to the questions of auto; none: half blocks asked for
    int left, top, width, rows;  // where the picture stands, in cells
  };
  const Case cases[] = {
      {"not told: twice as tall as wide", {0, 0}, "", 0, 1, 100, 38},
      {"cells of 8 x 20", {800, 800}, "", 0, 5, 100, 30},
      {"square cells of 10 x 10", {1000, 400}, "", 23, 0, 53, 40},
      {"a cell of 8 x 20 in a reply", {0, 0}, "\x1b[6;20;8t\x1b[?62;22c", 0, 5, 100, 30},
      {"a text area of 800 x 800 in a reply", {0, 0}, "\x1b[4;800;800t\x1b[?62;22c", 0, 5, 100, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const char* graphics = c.replies.empty() ? "--terminal-graphics=half" : "--terminal-graphics=auto";
    // plasma-tricks: its plasma fills the whole screen.
    const testing_support::ProgramEntry* tricks = nullptr;
    for (const auto* p : testing_support::AllPrograms()) {
      if (p->name == "plasma-tricks") tricks = p;
    }
    ASSERT_NE(tricks, nullptr);
    Program program({}, "xterm-256color", {"--display=terminal", graphics}, tricks->binary, c.pixels);
    ASSERT_TRUE(program.started());
    if (!c.replies.empty()) {
      ASSERT_TRUE(program.ReadUntil("\x1b[c")) << program.output();
      program.Type(c.replies);
    }
    ASSERT_TRUE(program.ReadUntil(tricks->intro.back())) << program.output();
    program.Type("\r");
    // The cells drawn in a second of frames: a glyph, or a colour other
    // than black (the first frame is all black, and a plasma has black
    // patches that move).
    int top = kRows, bottom = 0, left = kColumns, right = 0;
    Screen screen;
    std::size_t from = 0;
    for (int frame = 0; frame < 70; ++frame) {
      ASSERT_TRUE(program.ReadUntil(kFrameEnd, from)) << "no animation";
      const std::size_t end = program.output().find(kFrameEnd, from) + std::strlen(kFrameEnd);
      screen.Write(program.output().substr(from, end - from));
      from = end;
      for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
          const std::uint32_t glyph = screen.Glyph(row, column);
          const long background = screen.Background(row, column);
          if ((glyph == 0 || glyph == ' ') && background == 0) continue;
          ASSERT_NE(background, -1) << "the terminal's own background at row " << row << " column " << column;
          top = std::min(top, row);
          bottom = std::max(bottom, row + 1);
          left = std::min(left, column);
          right = std::max(right, column + 1);
        }
      }
    }
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(top, c.top);
    EXPECT_EQ(right - left, c.width);
    EXPECT_EQ(bottom - top, c.rows);
    program.Type("x");
    EXPECT_EQ(program.Exit(), 0);
  }
}

// Every program leaves mode 13h for text mode before it ends: the terminal
// is back on its normal screen, cleared (of the program's lines and of what
// was there before it), with the closing lines (none for plasma-palette) at
// the top.
TEST(Pty, EveryProgramEndsInTextModeWithItsClosingLinesAtTheTop) {
  for (const testing_support::ProgramEntry* p : testing_support::AllPrograms()) {
    SCOPED_TRACE(p->name);
    Program program({}, "xterm-256color", {"--display=terminal", "--terminal-graphics=half", "--frames", "2"}, p->binary);
    ASSERT_TRUE(program.started());
    if (p->reads_queue()) {
      ASSERT_TRUE(program.ReadUntil(p->intro.back())) << program.output();
      program.Type("\r");
    }
    ASSERT_EQ(program.ReadToExit(), 0);
    Screen screen;
    screen.Write("output of an earlier command\r\n");
    screen.Write(program.output());
    for (int row = 0; row < kRows; ++row) {
      const std::string expected = row < static_cast<int>(p->closing.size()) ? p->closing[row] : "";
      EXPECT_EQ(screen.Row(row), expected) << "row " << row;
    }
  }
}

// The backend itself, on the slave as its standard input and output, in a
// process of its own.
void WaitsOnlyForNewInput(const std::string& typed) {
  std::string slave;
  const int master = OpenMaster(&slave);
  if (master < 0) std::_Exit(10);
  const int fd = open(slave.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0 || dup2(fd, 0) < 0 || dup2(fd, 1) < 0) std::_Exit(11);
  setenv("TERM", "xterm", 1);
  std::string error;
  auto backend = pc::MakeTerminalBackend(pc::DisplayOptions{}, pc::ProgramInfo{"test", ""},
                                         pc::TerminalDevice{.in = 0, .out = 1}, &error);
  if (!backend) std::_Exit(12);
  pc::Machine machine;
  if (write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) std::_Exit(13);
  // The input wakes the first wait (a lone Esc then the wait for the rest of
  // a sequence); from then on, with nothing new, a wait lasts its time.
  const auto start = Clock::now();
  backend->WaitForInput(machine, 30s);
  if (Clock::now() - start >= 30s) std::_Exit(14);
  if (typed == "\x1b") backend->WaitForInput(machine, 30s);
  for (int i = 0; i < 3; ++i) {
    const auto t = Clock::now();
    backend->WaitForInput(machine, 100ms);
    if (Clock::now() - t < 100ms) std::_Exit(20 + i);
  }
  if (machine.KeyAvailable()) std::_Exit(15);  // keys come with PumpInput only
  backend->PumpInput(machine);
  if (!machine.KeyAvailable()) std::_Exit(16);
  backend->Restore();
  std::_Exit(0);
}

TEST(PtyBackend, AKeyNotYetPumpedDoesNotCutWaitsShort) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const char* typed : {"a", "\x1b"}) {
    SCOPED_TRACE(typed[0] == 'a' ? "a" : "Esc");
    EXPECT_EXIT(WaitsOnlyForNewInput(typed), testing::ExitedWithCode(0), "");
  }
}

}  // namespace

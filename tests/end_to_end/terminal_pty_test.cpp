// The terminal backend on a pseudo-terminal that the test drives itself, so
// that the test decides when the terminal reads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "platform/backend_factories.h"
#include "platform/machine.h"
#include "platform/terminal/picture.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kColumns = 100, kRows = 40;

// A new pseudo-terminal of kColumns x kRows: the master's descriptor, and the
// slave's path.
int OpenMaster(std::string* slave) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  *slave = ptsname(master);
  winsize ws{};
  ws.ws_col = kColumns;
  ws.ws_row = kRows;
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

// The program run on the slave as its controlling terminal.
class Program {
 public:
  Program() {
    std::string slave;
    master_ = OpenMaster(&slave);
    if (master_ < 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      const int fd = open(slave.c_str(), O_RDWR);
      if (fd < 0) _exit(120);
      ioctl(fd, TIOCSCTTY, 0);
      dup2(fd, 0);
      dup2(fd, 1);
      if (fd > 1) close(fd);
      setenv("TERM", "xterm-256color", 1);
      setenv("COLORTERM", "truecolor", 1);
      execl(PLASMA_FIXED_BIN, PLASMA_FIXED_BIN, "--display=terminal", static_cast<char*>(nullptr));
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

  // The exit code (128 + the signal when killed by one), or nothing when the
  // program is still running after `limit`.
  std::optional<int> Exit(std::chrono::seconds limit = 30s) {
    if (code_) return code_;
    for (const auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(20ms)) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return code_;
      }
    }
    return std::nullopt;
  }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  std::optional<int> code_;
  std::string output_;
};

const char kIntro[] = "This program will only do one thing";
const char kFrameEnd[] = "\x1b[?2026l";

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
  std::uint32_t Glyph(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    return cell.chars[0];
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
  auto backend = pc::MakeTerminalBackend(pc::HostOptions{}, pc::ProgramInfo{"test", ""}, &error);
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

/*
 * Opens a pseudo-terminal, forks a child onto its slave side and plays the terminal from the
 * master side. The constructor keeps the slave's path, the master's descriptor and the child's id,
 * which the other methods share. What ReadUntil and ReadToExit read piles up in one string, so a
 * later search also sees earlier bytes. Exit reaps the child once and keeps its code, which tells
 * the destructor whether there is still a child to kill.
 */
#include "tests/support/pty_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include "tests/support/spawn.h"

namespace testing_support {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

int OpenMaster(std::string* slave, int width_pixels, int height_pixels) {
  // Close-on-exec keeps the master out of the started program: with a copy open there, closing
  // ours would not hang up the slave.
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  *slave = ptsname(master);
  winsize ws{};
  ws.ws_col = kColumns;
  ws.ws_row = kRows;
  ws.ws_xpixel = static_cast<unsigned short>(width_pixels);
  ws.ws_ypixel = static_cast<unsigned short>(height_pixels);
  ioctl(master, TIOCSWINSZ, &ws);
  KeepOutputOnInterrupt(master);
  return master;
}

void KeepOutputOnInterrupt(int master) {
  // The settings of the terminal's other side, through the master.
  termios t{};
  if (tcgetattr(master, &t) != 0) return;
  t.c_lflag |= NOFLSH;
  tcsetattr(master, TCSANOW, &t);
}

std::string ReadAvailable(int master) {
  std::string out;
  char buf[65536];
  for (;;) {
    pollfd pfd{master, POLLIN, 0};
    // A zero timeout makes poll a mere question, so the read below, which could block, is reached
    // only when bytes are there.
    if (poll(&pfd, 1, 0) <= 0 || !(pfd.revents & POLLIN)) return out;
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

std::string ReadToClose(int master, std::chrono::milliseconds limit) {
  std::string out;
  char buf[65536];
  for (const auto end = Clock::now() + limit;;) {
    // Rounded up, so that 0.4 ms left counts as 1 and does not end the wait early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return out;
    pollfd pfd{master, POLLIN, 0};
    // Waits in slices of at most 100 ms (5000 left gives 100, 30 left gives 30), then looks at the
    // clock again.
    const int ready = poll(&pfd, 1, static_cast<int>(std::min<long long>(left, 100)));
    if (ready < 0 && errno != EINTR) return out;
    if (ready <= 0) continue;
    // Poll can report bytes and a hang-up together: the bytes go first, or the program's last
    // output would be lost.
    if (pfd.revents & POLLIN) {
      const ssize_t n = read(master, buf, sizeof buf);
      // Once all is read, a closed other side reads as an error.
      if (n <= 0) return out;
      out.append(buf, static_cast<std::size_t>(n));
    } else if (pfd.revents & (POLLHUP | POLLERR)) {
      return out;
    }
  }
}

int Unread(int master) {
  int n = 0;
  ioctl(master, FIONREAD, &n);
  return n;
}

Program::Program(std::vector<std::string> launcher, const std::string& term, std::vector<std::string> args,
                 const std::string& binary, std::pair<int, int> pixels) {
  master_ = OpenMaster(&slave_, pixels.first, pixels.second);
  const bool verbose = std::find(args.begin(), args.end(), "-v") != args.end();
  if (master_ < 0) return;
  // Noted before the binary is appended, after which the list is never empty.
  const std::size_t launcher_size = launcher.size();
  launcher.push_back(binary);
  launcher.insert(launcher.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into launcher's strings, so launcher must not change from here to the exec.
  for (auto& a : launcher) argv.push_back(a.data());
  argv.push_back(nullptr);
  // A traced process cannot have its leaks checked.
  std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
  if (launcher_size > 0) asan += ":detect_leaks=0";
  pid_ = fork();
  if (pid_ == 0) {
    // Only a session leader without a controlling terminal can take one, so setsid has to come
    // before TIOCSCTTY.
    setsid();
    const int fd = open(slave_.c_str(), O_RDWR);
    if (fd < 0) _exit(120);
    ioctl(fd, TIOCSCTTY, 0);
    dup2(fd, 0);
    dup2(fd, 1);
    // Without -v the child keeps the test's own standard error, and its messages stay out of the
    // output read here.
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
    // The codes 120 and 121 tell a slave that did not open from a program that did not start.
    // _exit skips the exit handlers and stdio buffers copied from the test process.
    _exit(121);
  }
}

Program::~Program() {
  // Once a code is kept the child has been reaped and its id may belong to another process, so it
  // must not be signalled.
  if (pid_ > 0 && !code_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

std::optional<termios> Program::Settings() const {
  const int fd = open(slave_.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  termios t{};
  const bool read = tcgetattr(fd, &t) == 0;
  close(fd);
  if (!read) return std::nullopt;
  return t;
}

void Program::Type(const std::string& keys) const {
  ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

bool Program::ReadUntil(const std::string& text, std::size_t from, std::chrono::seconds limit) {
  for (const auto end = Clock::now() + limit; Clock::now() < end;) {
    // Searched before polling, so text that is already in the output is found without a wait.
    if (output_.find(text, from) != std::string::npos) return true;
    pollfd pfd{master_, POLLIN, 0};
    if (poll(&pfd, 1, 50) > 0) output_ += ReadAvailable(master_);
  }
  return output_.find(text, from) != std::string::npos;
}

bool Program::WaitStalled(std::chrono::seconds limit) const {
  int last = -1;
  for (const auto end = Clock::now() + limit; Clock::now() < end;) {
    std::this_thread::sleep_for(300ms);
    const int now = Unread(master_);
    // Two equal counts above zero, 300 ms apart, mean a stall: readings of 0, 3000, 4095 and 4095
    // end the wait at the fourth.
    if (now == last && now > 0) return true;
    last = now;
  }
  return false;
}

std::optional<int> Program::ReadToExit(std::chrono::seconds limit) {
  for (const auto end = Clock::now() + limit; Clock::now() < end;) {
    pollfd pfd{master_, POLLIN, 0};
    if (poll(&pfd, 1, 20) > 0) output_ += ReadAvailable(master_);
    if (Exit(0s)) break;
  }
  // An ended program can leave bytes in the terminal, so these are read to the close; one still
  // running gives only what is there now.
  output_ += code_ ? ReadToClose(master_) : ReadAvailable(master_);
  return code_;
}

std::optional<int> Program::Exit(std::chrono::seconds limit) {
  if (code_) return code_;
  // The status is asked for before the clock, so a limit of 0s still makes one check.
  for (const auto end = Clock::now() + limit;; std::this_thread::sleep_for(20ms)) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // Kept apart from the code, which cannot tell the two ends apart: exit(137) and SIGKILL (128
      // + 9) both give 137.
      signalled_ = WIFSIGNALED(status);
      code_ = ExitCode(status);
      return code_;
    }
    if (Clock::now() >= end) return std::nullopt;
  }
}

}  // namespace testing_support

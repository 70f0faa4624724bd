// Every program on a pseudo-terminal, given what a terminal, a paste or an
// adversary can send (strings that once crashed the key decoder, and
// structured escape sequences from fuzz/escape_generator.h) in one write, at
// its prompt and while it draws: it runs on or ends as a key tells it, never
// crashes or hangs, and leaves the terminal as it found it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/escape_generator.h"
#include "tests/support/programs.h"
#include "tests/support/pty_program.h"
#include "tests/support/spawn.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kCrashStrings =
    "\x1b]\xEB\x9C\x9B+C"
    "\x1bP\xE1\x9C\x9B!A";
const char kFrameEnd[] = "\x1b[?2026l";

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag;
}

// A program on the slave side of a new pseudo-terminal, in a folder of its
// own (removed at the end); the test is the terminal.
class PtyRun {
 public:
  explicit PtyRun(const std::string& binary, std::vector<std::string> args = {}, unsigned short columns = 80,
                  unsigned short rows = 30) {
    args.insert(args.begin(), {binary, "--display=terminal", "--terminal-graphics=half"});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    char dir_template[] = "/tmp/plasma-hostile-XXXXXX";
    if (!mkdtemp(dir_template)) return;
    dir_ = dir_template;
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slave_ = ptsname(master_);
    winsize ws{};
    ws.ws_col = columns;
    ws.ws_row = rows;
    ioctl(master_, TIOCSWINSZ, &ws);
    // The terminal's settings are read through the master, also once the
    // program has gone: the slave is the program's alone, so that its end
    // shows when all it wrote has been read.
    testing_support::KeepOutputOnInterrupt(master_);
    if (tcgetattr(master_, &before_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      const int fd = open(slave_.c_str(), O_RDWR);
      if (fd < 0 || chdir(dir_.c_str()) != 0) _exit(120);
      ioctl(fd, TIOCSCTTY, 0);
      dup2(fd, 0);
      dup2(fd, 1);
      if (fd > 1) close(fd);
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      setenv("TERM", "xterm-256color", 1);
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      execv(argv[0], argv.data());
      _exit(121);
    }
  }
  ~PtyRun() {
    if (pid_ > 0 && !code_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  bool started() const { return pid_ > 0; }
  const std::string& output() const { return output_; }
  const termios& before() const { return before_; }
  std::optional<termios> Settings() const {
    termios t{};
    if (tcgetattr(master_, &t) != 0) return std::nullopt;
    return t;
  }

  // Reads the output (and writes `input`) until `until` appears after
  // `from`, the program ends, or `limit` passes; whether `until` appeared.
  bool Pump(std::chrono::milliseconds limit, const std::string& until = "", std::size_t from = 0,
            std::string input = "") {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      if (!until.empty() && output_.find(until, from) != std::string::npos) return true;
      pollfd pfd{master_, static_cast<short>(POLLIN | (input.empty() ? 0 : POLLOUT)), 0};
      if (poll(&pfd, 1, 10) > 0) {
        if (pfd.revents & POLLIN) {
          char buf[65536];
          const ssize_t n = read(master_, buf, sizeof buf);
          if (n > 0) output_.append(buf, static_cast<std::size_t>(n));
        }
        if ((pfd.revents & POLLOUT) && !input.empty()) {
          const ssize_t n = write(master_, input.data(), input.size());
          if (n > 0) input.erase(0, static_cast<std::size_t>(n));
        }
        if ((pfd.revents & (POLLHUP | POLLERR)) && !(pfd.revents & POLLIN)) std::this_thread::sleep_for(10ms);
      }
      if (Ended()) {
        // What the ended program wrote and the test did not read yet: its
        // last frames and the restore may still wait in the terminal.
        output_ += testing_support::ReadToClose(master_);
        return !until.empty() && output_.find(until, from) != std::string::npos;
      }
    }
    return !until.empty() && output_.find(until, from) != std::string::npos;
  }

  // Writes `bytes` in one write (the terminal's buffer takes them whole).
  void Write(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Waits, without reading, until the program has ended.
  bool AwaitEnd(std::chrono::milliseconds limit) {
    for (const auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(10ms)) {
      if (Ended()) return true;
    }
    return Ended();
  }

  // Whether the program has ended (a program stopped by Ctrl+Z is let go on).
  bool Ended() {
    if (code_) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG | WUNTRACED) != pid_) return false;
    if (WIFSTOPPED(status)) {
      kill(pid_, SIGCONT);
      return false;
    }
    signalled_ = WIFSIGNALED(status);
    code_ = testing_support::ExitCode(status);
    return true;
  }
  std::optional<int> code() const { return code_; }
  bool signalled() const { return signalled_; }

 private:
  std::string dir_, slave_;
  int master_ = -1;
  pid_t pid_ = -1;
  termios before_{};
  std::optional<int> code_;
  bool signalled_ = false;
  std::string output_;
};

// The crash strings, then generated sequences from `seed`.
std::string Hostile(std::uint32_t seed) {
  const std::string choices = pc::fuzzing::SeededBytes(seed, 512);
  pc::fuzzing::Choices c(choices);
  return kCrashStrings + pc::fuzzing::Sequences(c, 1500);
}

std::string WithoutPasteEnd(std::string bytes) {
  for (std::size_t at; (at = bytes.find("\x1b[201~")) != std::string::npos;) bytes.erase(at, 6);
  return bytes;
}

// The last `leave` after the last `enter`, or neither there.
bool LeftAfterEntered(const std::string& out, const std::string& enter, const std::string& leave) {
  const std::size_t entered = out.rfind(enter);
  if (entered == std::string::npos) return true;
  const std::size_t left = out.rfind(leave);
  return left != std::string::npos && left > entered;
}

TEST(HostileInput, EveryProgramRunsOnAndRestoresTheTerminal) {
  enum class When { kAtPrompt, kWhileDrawing };
  std::uint32_t seed = 2700;
  for (const testing_support::ProgramEntry* p : testing_support::AllPrograms()) {
    for (const When when : {When::kAtPrompt, When::kWhileDrawing}) {
      if (when == When::kAtPrompt && !p->reads_queue()) continue;  // plasma-palette has no prompt
      for (int round = 0; round < 3; ++round, ++seed) {
        // The last round puts it all in a paste that never ends: nothing in
        // it is a key, and after the pause the keys are read again.
        const bool in_paste = round == 2;
        const std::string bytes = in_paste ? "\x1b[200~" + WithoutPasteEnd(Hostile(seed)) : Hostile(seed);
        SCOPED_TRACE(p->name + (when == When::kAtPrompt ? " at its prompt" : " while drawing") + ", seed " +
                     std::to_string(seed) + ": " + testing::PrintToString(bytes));
        PtyRun run(p->binary);
        ASSERT_TRUE(run.started());
        if (p->reads_queue()) {
          ASSERT_TRUE(run.Pump(30s, p->intro.back())) << run.output();
          if (when == When::kWhileDrawing) run.Write("\r");
        }
        if (when == When::kWhileDrawing) {
          ASSERT_TRUE(run.Pump(30s, kFrameEnd, run.output().size())) << "no animation";
        }
        run.Write(bytes);
        // More of the same while it takes them in.
        if (!in_paste) run.Pump(300ms, "", 0, Hostile(seed + 10000) + Hostile(seed + 20000));
        if (!run.Ended()) {
          // After a pause (which ends a paste the bytes left open), three
          // Ctrl+C end it.
          run.Pump(200ms);
          run.Write("\x03\x03\x03");
        }
        run.Pump(15s, "\x01never");  // to the end, or a hang
        ASSERT_TRUE(run.Ended()) << "hangs";
        EXPECT_FALSE(run.signalled()) << "killed by signal " << *run.code() - 128;
        if (in_paste) {
          EXPECT_EQ(*run.code(), 130) << "not ended by the Ctrl+C after the paste";
        } else {
          EXPECT_TRUE(*run.code() == 0 || *run.code() == 130) << "exit code " << *run.code();
        }
        // The terminal as it was: its settings, the cursor shown, the
        // alternate screen left.
        const auto after = run.Settings();
        ASSERT_TRUE(after);
        EXPECT_TRUE(SameSettings(*after, run.before())) << "the terminal's settings are not restored";
        EXPECT_TRUE(LeftAfterEntered(run.output(), "\x1b[?25l", "\x1b[?25h")) << "the cursor stays hidden";
        EXPECT_TRUE(LeftAfterEntered(run.output(), "\x1b[?1049h", "\x1b[?1049l")) << "the alternate screen is not left";
      }
    }
  }
}

// The terminal that the tests provide is left with the program's own
// settings at its end, a cooked terminal where Ctrl+C is an interrupt; one
// typed then (as the rounds above type theirs when the program may just have
// ended) leaves what the program wrote last, unread, to be read: its frame,
// its restore and its closing lines. On a terminal of 60 x 20 that is about
// 7 kB, more than the line discipline holds (4096 bytes), so a part of it
// still waits in the terminal's buffer before it, and less than the two
// hold together, so the program never waits for the test to read.
TEST(HostileInput, ACtrlCAfterTheEndLeavesTheProgramsLastOutputToRead) {
  PtyRun run(testing_support::PlasmaFixed().binary, {"--frames=1"}, 60, 20);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.Pump(30s, testing_support::PlasmaFixed().intro.back())) << run.output();
  const std::size_t intro = run.output().size();
  run.Write("\r");
  ASSERT_TRUE(run.AwaitEnd(30s)) << "hangs";
  run.Write("\x03");
  run.Pump(15s, "\x01never");
  EXPECT_EQ(run.code(), 0);
  EXPECT_TRUE(LeftAfterEntered(run.output(), "\x1b[?25l", "\x1b[?25h")) << "the cursor stays hidden";
  EXPECT_TRUE(LeftAfterEntered(run.output(), "\x1b[?1049h", "\x1b[?1049l")) << "the alternate screen is not left";
  EXPECT_NE(run.output().find(testing_support::PlasmaFixed().Text().back(), intro), std::string::npos)
      << "no closing lines";
}

}  // namespace

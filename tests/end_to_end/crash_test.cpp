// A program that crashes while it records: the terminal is given back, and
// the recording is either complete or gone, with one line that says so; the
// new file it was being written to is never left beside its name.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/capture/recorders/tests/gif_reader.h"
#ifdef PLASMA_TEST_WEBP
#include "platform/capture/recorders/tests/webp_reader.h"
#endif
#ifdef PLASMA_TEST_MP4
#include "platform/capture/recorders/tests/mp4_reader.h"
#endif
#include "tests/support/run_program.h"
#include "tests/support/spawn.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Whether the file at `path` decodes whole, with at least one frame.
bool Decodes(const std::string& path) {
  const std::string ext = fs::path(path).extension().string();
  if (ext == ".gif") {
    const auto gif = testing_support::ReadGif(path);
    return gif && !gif->frames.empty();
  }
#ifdef PLASMA_TEST_WEBP
  if (ext == ".webp") {
    const auto webp = testing_support::ReadWebp(path);
    return webp && !webp->frames.empty();
  }
#endif
#ifdef PLASMA_TEST_MP4
  if (ext == ".mp4") {
    const auto mp4 = testing_support::ReadMp4(path);
    return mp4 && mp4->frames > 0;
  }
#endif
  return false;
}

// The names in `dir` that start with a dot: the new files of the recorder.
std::vector<std::string> HiddenFiles(const std::string& dir) {
  std::vector<std::string> hidden;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with(".")) hidden.push_back(name);
  }
  return hidden;
}

// Waits until a hidden file in `dir` holds more than `bytes`: the recording
// is under way and some frames are in it.
bool RecordingUnderWay(const std::string& dir, std::uintmax_t bytes) {
  for (const auto end = Clock::now() + 30s; Clock::now() < end; std::this_thread::sleep_for(20ms)) {
    for (const std::string& name : HiddenFiles(dir)) {
      std::error_code ec;
      if (fs::file_size(dir + "/" + name, ec) > bytes && !ec) return true;
    }
  }
  return false;
}

// The program on a pseudo-terminal of its own (its controlling terminal),
// standard error into a file; or, without one, with standard output and
// error into files.
class Program {
 public:
  Program(bool terminal, const std::vector<std::string>& args, const std::string& dir) : err_(dir + "/err.txt") {
    std::string slave;
    if (terminal) {
      master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
      slave = ptsname(master_);
      winsize ws{};
      ws.ws_col = 80;
      ws.ws_row = 25;
      ioctl(master_, TIOCSWINSZ, &ws);
    }
    std::vector<std::string> all = args;
    all.insert(all.begin(), PLASMA_FIXED_BIN);
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ != 0) return;
    setsid();
    const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int out =
        terminal ? open(slave.c_str(), O_RDWR) : open((dir + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = terminal ? out : open("/dev/null", O_RDONLY);
    if (err < 0 || out < 0 || in < 0 || chdir(dir.c_str()) != 0) _exit(120);
    if (terminal) ioctl(out, TIOCSCTTY, 0);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // The crash leaves no core file behind.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    setenv("TERM", "xterm-256color", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    execv(argv[0], argv.data());
    _exit(121);
  }
  ~Program() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  bool started() const { return pid_ > 0; }
  void Signal(int sig) const { kill(pid_, sig); }
  void Type(const std::string& keys) const {
    if (master_ >= 0) [[maybe_unused]]
      const auto n = write(master_, keys.data(), keys.size());
  }
  // Reads what the terminal shows (so that the program never waits on a
  // full terminal) until it has ended; its wait status, or nothing.
  std::optional<int> Wait(std::chrono::seconds limit = 30s) {
    for (const auto end = Clock::now() + limit; !status_ && Clock::now() < end;) {
      Drain(20);
      if (int status = 0; waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    }
    Drain(0);
    return status_;
  }
  void Drain(int ms) {
    if (master_ < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      return;
    }
    pollfd p{master_, POLLIN, 0};
    while (poll(&p, 1, ms) > 0 && (p.revents & POLLIN)) {
      char buf[65536];
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return;
      shown_.append(buf, static_cast<std::size_t>(n));
      ms = 0;
    }
  }
  const std::string& shown() const { return shown_; }
  std::string err() const { return testing_support::ReadFile(err_); }

 private:
  std::string err_;
  int master_ = -1;
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string shown_;
};

struct Case {
  const char* name;  // the recording's file name
  bool terminal;     // on a terminal, else headless
  bool held_before;  // the name held a file before the run
};

TEST(Crash, ARecordingIsCompleteOrGoneAndNoNewFileIsLeft) {
  std::vector<Case> cases;
  for (const char* name : {"crash.gif", "crash.webp", "crash.mp4"}) {
    for (bool terminal : {false, true}) {
      for (bool held : {false, true}) cases.push_back({name, terminal, held});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.terminal ? " on the terminal" : " headless") +
                 (c.held_before ? ", over an older file" : ""));
    const std::string dir = testing_support::TempDir();
    const std::string path = dir + "/" + c.name;
    // Not a recording: what the name held is to stay as it was.
    const std::string before = "an older file\n";
    if (c.held_before) {
      FILE* f = fopen(path.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      fputs(before.c_str(), f);
      fclose(f);
    }
    std::vector<std::string> args = {"--record", c.name, "--fps=70"};
    if (c.terminal) {
      args.insert(args.end(), {"--display=terminal", "--terminal-graphics=half"});
    } else {
      args.push_back("--display=none");
    }
    Program p(c.terminal, args, dir);
    ASSERT_TRUE(p.started());
    for (const auto end = Clock::now() + 30s;
         c.terminal && Clock::now() < end && p.shown().find("This one uses fixed point") == std::string::npos;) {
      p.Drain(20);
    }
    p.Type("\r");
    const bool under_way = RecordingUnderWay(dir, 4096);
    p.Drain(0);
    const std::size_t shown_before = p.shown().size();
    p.Signal(SIGSEGV);
    const auto status = p.Wait();
    ASSERT_TRUE(under_way) << "the recording never grew: " << p.err();
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGSEGV) << "ended otherwise: " << *status;

    EXPECT_EQ(HiddenFiles(dir), std::vector<std::string>{}) << "a new file was left beside the name";
    const std::string now = testing_support::ReadFile(path);
    const std::string lost_line =
        "plasma-fixed: the program crashed (SIGSEGV): '" + std::string(c.name) + "' was not completed and is lost\n";
    if (c.held_before && now == before) {
      EXPECT_NE(p.err().find(lost_line), std::string::npos) << p.err();
    } else if (fs::exists(path)) {
      EXPECT_TRUE(Decodes(path)) << "what the name holds now is no complete recording";
    } else {
      EXPECT_FALSE(c.held_before) << "the older file is gone";
      EXPECT_NE(p.err().find(lost_line), std::string::npos) << p.err();
    }
    if (c.terminal) {
      // The screen the program drew on is left, and the cursor shown again.
      EXPECT_NE(p.shown().find("\x1b[?25h", shown_before), std::string::npos) << "the terminal was not given back";
    }
    fs::remove_all(dir);
  }
}

}  // namespace

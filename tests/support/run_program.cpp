/*
 * Runs a program to its end and gathers its output, exit status and peak memory, and supplies
 * temporary folders and size-limited child processes. Run hands a Launch to Spawn, drains both
 * output pipes under one deadline and only then reaps the child, as the memory figure comes with
 * the reaping. The folders TempDir makes are noted in one list for the whole process, which is
 * worked off at its normal end.
 */
#include "tests/support/run_program.h"

#include "tests/support/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>

namespace testing_support {

long PeakKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // Matches only at the start of the line; stol skips the blanks and stops at the unit, so
    // "VmHWM:   5120 kB" gives 5120.
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

RunResult Run(const std::string& program, const std::vector<std::string>& args, std::chrono::milliseconds timeout,
              int stdout_fd) {
  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  Launch launch;
  launch.argv.push_back(program);
  launch.argv.insert(launch.argv.end(), args.begin(), args.end());
  // With a descriptor given, the child gets no write end of the output pipe, so that pipe reads as
  // ended at once and `out` stays empty.
  launch.out_fd = stdout_fd >= 0 ? stdout_fd : out_pipe[1];
  launch.err_fd = err_pipe[1];
  pid_t pid = -1;
  try {
    pid = Spawn(launch);
  } catch (...) {
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    throw;
  }
  // Our copies of the write ends must go, or the pipes would never read as ended after the child
  // closes its own.
  close(out_pipe[1]);
  close(err_pipe[1]);

  RunResult result;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Both pipes are watched together: draining one first could leave the child blocked on the other
  // when that is full.
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_fds = 2;
  while (open_fds > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A pipe whose writers are gone may report POLLHUP alone; the read then returns 0 and the
      // entry is closed below.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[65536];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        // Poll skips an entry with a negative descriptor, and the clean-up after the loop does not
        // close it twice.
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  for (auto& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child, where getrusage would give the largest of all
  // children reaped so far.
  wait4(pid, &status, 0, &usage);
  result.max_rss_kb = usage.ru_maxrss;
  result.exit_code = ExitCode(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

// A final line end adds no empty line, but empty lines within the text are kept: "a\r\n\nb\n"
// gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

namespace {

// The folders TempDir made, removed with everything in them when the process
// that made them ends normally (a failed test ends it normally too). A child
// forked by a test that exits through exit() is not the owner and leaves
// them alone.
class MadeFolders {
 public:
  ~MadeFolders() {
    if (getpid() != owner_) return;
    std::error_code ec;
    // The error code overload reports a failed removal without throwing, which a destructor must
    // not do.
    for (const std::string& path : paths_) std::filesystem::remove_all(path, ec);
  }
  void Add(const std::string& path) {
    const std::lock_guard lock(mutex_);
    paths_.push_back(path);
  }

 private:
  const pid_t owner_ = getpid();
  std::mutex mutex_;
  std::vector<std::string> paths_;
};

MadeFolders& Made() {
  static MadeFolders folders;
  return folders;
}

}  // namespace

std::string TempDir() {
  MadeFolders& made = Made();  // constructed before the first folder, so removed after its users
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/plasma-test-XXXXXX";
  // mkdtemp replaces the X's in place, so from here templ holds the real path.
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  made.Add(templ);
  return templ;
}

int InChildWithFileLimit(std::uint64_t bytes, const std::function<int()>& body) {
  // Text still buffered at the fork would exist in both processes and be written twice.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // By default this signal kills a process that writes past the limit; ignored, the write fails
    // with EFBIG and the body can handle it.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    setrlimit(RLIMIT_FSIZE, &limit);
    const int code = body();
    std::fflush(nullptr);
    // _exit leaves out the test program's exit handlers and static destructors, and with them the
    // stdio flush, hence the flush just before.
    _exit(code);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace testing_support

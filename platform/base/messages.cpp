#include "platform/base/messages.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

namespace pc {
namespace {

std::atomic<std::uint64_t> g_dropped{0};
bool g_secured = false;
bool g_stdout_closed = false;

// The lines held for the terminal that a display draws a picture on: its
// device, and what is held, to write where the first one was to go.
std::atomic<bool> g_holding{false};
std::atomic<dev_t> g_held_device{0};
std::atomic<int> g_held_fd{-1};
char g_held[16384];
std::atomic<std::size_t> g_held_size{0};
// How long the release waits for a terminal that takes nothing, each time.
constexpr int kHeldStallMs = 100;

// Appends to a fixed buffer, cutting what does not fit.
class LineBuffer {
 public:
  void Add(std::string_view text) noexcept {
    const std::size_t n = std::min(text.size(), sizeof(bytes_) - size_);
    std::memcpy(bytes_ + size_, text.data(), n);
    size_ += n;
  }
  void AddNumber(std::uint64_t value) noexcept {
    char digits[20];
    std::size_t n = 0;
    do {
      digits[sizeof(digits) - 1 - n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    Add({digits + sizeof(digits) - n, n});
  }
  // Room kept for the line end of a line that was cut.
  void Reserve(std::size_t bytes) noexcept { limit_ = sizeof(bytes_) - bytes; }
  void AddCut(std::string_view text) noexcept {
    const std::size_t n = size_ < limit_ ? std::min(text.size(), limit_ - size_) : 0;
    Add(text.substr(0, n));
  }
  const char* data() const noexcept { return bytes_; }
  std::size_t size() const noexcept { return size_; }

 private:
  // What a pipe takes in one piece.
  char bytes_[PIPE_BUF];
  std::size_t size_ = 0;
  std::size_t limit_ = sizeof(bytes_);
};

// Writes all of it now or nothing: whether it was written.
bool WriteNow(int fd, const char* data, std::size_t size) noexcept {
  pollfd p{fd, POLLOUT, 0};
  int ready;
  do ready = poll(&p, 1, 0);
  while (ready < 0 && errno == EINTR);
  if (ready != 1 || (p.revents & POLLOUT) == 0) return false;
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Whether lines to fd go to the terminal that is held.
bool Held(int fd) noexcept {
  if (!g_holding.load()) return false;
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == g_held_device.load();
}

// Keeps the line for the release: whether it had room. A release that comes
// meanwhile (a signal's) takes only what was kept before; the line then goes
// out at once.
bool Hold(int fd, const char* data, std::size_t size, bool* kept) noexcept {
  std::size_t at = g_held_size.load();
  if (size > sizeof(g_held) - at) return false;
  std::memcpy(g_held + at, data, size);
  if (at == 0) g_held_fd.store(fd);
  *kept = g_held_size.compare_exchange_strong(at, at + size);
  return true;
}

}  // namespace

void HoldTerminalLines(int fd) noexcept {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return;
  g_held_device.store(st.st_rdev);
  g_holding.store(true);
}

// Only async-signal-safe calls here.
void ReleaseTerminalLines() noexcept {
  g_holding.store(false);
  std::size_t size = g_held_size.exchange(0);
  const int fd = g_held_fd.load();
  const int saved_errno = errno;
  // At the left edge, wherever the picture's screen left the cursor.
  if (size > 0) [[maybe_unused]]
    const ssize_t cr = write(fd, "\r", 1);
  for (const char* data = g_held; size > 0;) {
    const ssize_t n = write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, kHeldStallMs) == 0) break;
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  errno = saved_errno;
}

void ReportLine(std::string_view program, std::initializer_list<std::string_view> message, std::FILE* to) noexcept {
  const std::string_view end = LineEnd(to);
  const int fd = fileno(to);
  if (fd < 0) {  // a stream in memory
    std::fprintf(to, "%.*s: ", static_cast<int>(program.size()), program.data());
    for (const std::string_view part : message) std::fwrite(part.data(), 1, part.size(), to);
    std::fputs(end.data(), to);
    std::fflush(to);
    return;
  }
  LineBuffer line;
  const std::uint64_t dropped = g_dropped.load();
  if (dropped > 0) {
    line.Add(program);
    line.Add(": ");
    line.AddNumber(dropped);
    line.Add(dropped == 1 ? " message was" : " messages were");
    line.Add(" dropped: standard error took no more");
    line.Add(end);
  }
  line.Reserve(end.size());
  line.AddCut(program);
  line.AddCut(": ");
  for (const std::string_view part : message) line.AddCut(part);
  line.Reserve(0);
  line.Add(end);
  std::fflush(to);  // what the stream holds goes first
  bool kept = false;
  if (Held(fd) && !Hold(fd, line.data(), line.size(), &kept)) {
    g_dropped.fetch_add(1);
  } else if (kept || WriteNow(fd, line.data(), line.size())) {
    g_dropped.fetch_sub(dropped);
  } else {
    g_dropped.fetch_add(1);
  }
}

std::uint64_t DroppedReportLines() noexcept { return g_dropped.load(); }

const char* LineEnd(std::FILE* to) noexcept {
  const int fd = fileno(to);
  return fd >= 0 && isatty(fd) ? "\r\n" : "\n";
}

void SecureStandardStreams() noexcept {
  if (g_secured) return;
  g_secured = true;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) g_stdout_closed = true;
    // The lowest free descriptor: this one, as the lower ones are open.
    const int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
#ifndef __EMSCRIPTEN__
  // A pipe or a terminal that stops taking what is written would stop the
  // run in write(2); a description of its own can be made non-blocking
  // without changing the one the shell and the other processes share.
  struct stat st {};
  if (fstat(STDERR_FILENO, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
    const int own = open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own >= 0) {
      dup2(own, STDERR_FILENO);
      close(own);
    }
  }
#endif
}

bool StandardOutputWasClosed() noexcept { return g_stdout_closed; }

}  // namespace pc

#include "platform/display/terminal/saved_terminal.h"

#include <poll.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/base/crash_restore.h"
#include "platform/base/messages.h"

namespace pc::terminal {

Saved g_saved;
volatile std::sig_atomic_t g_resized = 0;
volatile std::sig_atomic_t g_continued = 0;
int g_wake[2] = {-1, -1};
bool g_blocking_out = false;
bool g_focus_reports = false;

namespace {

void Wake() {
  if (g_wake[1] >= 0) {
    const char b = 0;
    [[maybe_unused]] const auto n = write(g_wake[1], &b, 1);
  }
}

// The longest wait for a terminal that takes no more output in a frame; the
// restore on the way out, small, has a deadline of its own, longer.
constexpr int kStalledMs = 1000;
constexpr long kRestoreDeadlineMs = 5000;

long NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

constexpr std::size_t kBlockingChunk = 256;

bool WaitWritable(int fd, int ms) {
  pollfd pfd{fd, POLLOUT, 0};
  return poll(&pfd, 1, ms) > 0 && (pfd.revents & POLLOUT);
}

// Writes for the restore, safe in a signal handler: waits for a terminal
// that reads slowly or not for a while, up to the restore's deadline, then
// gives up.
void WriteForRestore(int fd, const char* p, std::size_t n) {
  const long deadline = NowMs() + kRestoreDeadlineMs;
  while (n > 0) {
    const long left = deadline - NowMs();
    if (left <= 0) return;
    if (!WaitWritable(fd, static_cast<int>(std::min(left, 100L)))) continue;
    const ssize_t w = write(fd, p, g_blocking_out ? std::min(n, kBlockingChunk) : n);
    if (w > 0) {
      p += w;
      n -= static_cast<std::size_t>(w);
    } else if (w == 0 || (errno != EINTR && errno != EAGAIN)) {
      return;
    }
  }
}

}  // namespace

std::size_t WriteRaw(int fd, const char* p, std::size_t n) {
  std::size_t done = 0;
  sigset_t stop, old;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  while (done < n) {
    const std::sig_atomic_t resized = g_resized, continued = g_continued;
    const auto foreign_signal = [&] { return g_resized == resized && g_continued == continued; };
    if (g_blocking_out) {
      pollfd pfd{fd, POLLOUT, 0};
      const int ready = poll(&pfd, 1, kStalledMs);
      if (ready == 0) {
        errno = EAGAIN;
        return done;
      }
      if (ready < 0) {
        if (errno != EINTR || foreign_signal()) return done;
        continue;
      }
    }
    // A stop between the check and the write would let the write go to the
    // shell's screen: the stop waits until the write is done.
    pthread_sigmask(SIG_BLOCK, &stop, &old);
    if (!g_saved.changed) {
      pthread_sigmask(SIG_SETMASK, &old, nullptr);
      errno = EINTR;
      return done;
    }
    const ssize_t w = write(fd, p + done, g_blocking_out ? std::min(n - done, kBlockingChunk) : n - done);
    const int write_errno = errno;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = write_errno;
    if (w > 0) {
      done += static_cast<std::size_t>(w);
    } else if (w == 0 || (errno != EAGAIN && errno != EINTR)) {
      return done;
    } else if (errno == EINTR) {
      if (foreign_signal()) return done;
    } else {
      pollfd pfd{fd, POLLOUT, 0};
      const int ready = poll(&pfd, 1, kStalledMs);
      if (ready == 0) {
        errno = EAGAIN;
        return done;
      }
      if (ready < 0 && (errno != EINTR || foreign_signal())) return done;
    }
  }
  return done;
}

// Only async-signal-safe calls from here on.
void RestoreTerminal() noexcept {
  if (!g_saved.changed) return;
  g_saved.changed = 0;
  const int saved_errno = errno;
  if (g_saved.alternate) WriteForRestore(g_saved.out, g_saved.leave_alternate, g_saved.leave_alternate_size);
  else WriteForRestore(g_saved.out, g_saved.leave_normal, g_saved.leave_normal_size);
  g_saved.alternate = 0;
  // Now, not after the output drained: a terminal that does not read would
  // hold the program here for good.
  tcsetattr(g_saved.in, TCSANOW, &g_saved.attributes);
  // The lines held while the picture was shown, on the normal screen now.
  ReleaseTerminalLines();
  errno = saved_errno;
}

namespace {

extern "C" void OnResize(int) {
  g_resized = 1;
  Wake();
}

extern "C" void OnContinue(int) {
  g_continued = 1;
  Wake();
}

void InstallStopHandler();

extern "C" void OnStop(int) {
  const int saved_errno = errno;
  RestoreTerminal();
  // Stop for real, with the default action, and come back here on SIGCONT.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);
  InstallStopHandler();
  g_continued = 1;
  Wake();
  errno = saved_errno;
}

void InstallStopHandler() {
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &sa, nullptr);
}

void RestoreAtExit() { RestoreTerminal(); }

}  // namespace

void InstallHandlers() {
  // A crash: the host's one handler gives the terminal back first. SIGQUIT
  // is the host's too: it completes the screenshot and the recording and
  // gives the terminal back before the signal takes its own effect.
  SetCrashRestore(RestoreTerminal);

  struct sigaction note {};
  sigemptyset(&note.sa_mask);
  note.sa_flags = SA_RESTART;
  note.sa_handler = OnResize;
  sigaction(SIGWINCH, &note, nullptr);
  note.sa_handler = OnContinue;
  sigaction(SIGCONT, &note, nullptr);
  InstallStopHandler();

  static bool at_exit = false;
  if (!at_exit) {
    at_exit = true;
    std::atexit(RestoreAtExit);
  }
}

void Store(char* dst, std::size_t* size, std::size_t capacity, const std::string& s) {
  *size = std::min(s.size(), capacity);
  std::memcpy(dst, s.data(), *size);
}

void PrepareRestore(bool keyboard_protocol, std::string_view leave_picture) {
  const std::string pop = keyboard_protocol ? kKeyboardPop : "";
  const std::string head = kCancel + std::string(kSyncEnd) + (g_focus_reports ? kFocusReportsOff : "");
  const std::string tail = "\x1b[0m\x1b[?25h";
  const std::string normal = head + pop + tail;
  const std::string rest = pop + "\x1b[?1049l" + pop + tail;
  // A control string cut short would swallow what follows it.
  const bool fits = head.size() + leave_picture.size() + rest.size() <= sizeof g_saved.leave_alternate;
  const std::string alternate = head + (fits ? std::string(leave_picture) : "") + rest;
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  Store(g_saved.leave_normal, &g_saved.leave_normal_size, sizeof g_saved.leave_normal, normal);
  Store(g_saved.leave_alternate, &g_saved.leave_alternate_size, sizeof g_saved.leave_alternate, alternate);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace pc::terminal

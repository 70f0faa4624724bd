// The terminal on standard input and output as the PC's screen and keyboard.
//
// Text mode is the terminal's normal screen; mode 13h is drawn on the
// alternate screen in half-block cells. Everything that changes the terminal
// is undone on every way out, also from signal handlers, with a sequence
// prepared beforehand.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/backend_factories.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/picture.h"

namespace pc {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using terminal::CellEncoder;
using terminal::ColorMode;
using terminal::KeyDecoder;
using terminal::KeyRelay;
using terminal::Placement;
using terminal::Resampler;
using terminal::Rgb;
using terminal::TerminalKey;

// --- What the signal handlers need, set up before any handler runs. -------

constexpr const char kCancel[] = "\x18";  // ends a sequence cut off mid-way
constexpr const char kSyncBegin[] = "\x1b[?2026h";
constexpr const char kSyncEnd[] = "\x1b[?2026l";
// Keyboard protocol: disambiguate, report releases, every key as a sequence.
constexpr const char kKeyboardPush[] = "\x1b[>11u";
constexpr const char kKeyboardPop[] = "\x1b[<u";

struct Saved {
  int in = -1, out = -1;
  termios attributes{};
  volatile std::sig_atomic_t changed = 0;     // the terminal is ours to restore
  volatile std::sig_atomic_t alternate = 0;   // the alternate screen is shown
  char leave_normal[96]{};
  std::size_t leave_normal_size = 0;
  char leave_alternate[96]{};
  std::size_t leave_alternate_size = 0;
};
Saved g_saved;
volatile std::sig_atomic_t g_resized = 0;
volatile std::sig_atomic_t g_continued = 0;
int g_wake[2] = {-1, -1};

void Wake() {
  if (g_wake[1] >= 0) {
    const char b = 0;
    [[maybe_unused]] const auto n = write(g_wake[1], &b, 1);
  }
}

// Returns false when not everything could be written.
bool WriteRaw(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w > 0) {
      p += w;
      n -= static_cast<std::size_t>(w);
    } else if (w < 0 && errno == EINTR) {
      continue;
    } else if (w < 0 && errno == EAGAIN) {
      pollfd pfd{fd, POLLOUT, 0};
      if (poll(&pfd, 1, 1000) <= 0) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Only async-signal-safe calls from here on.
void RestoreTerminal() noexcept {
  if (!g_saved.changed) return;
  g_saved.changed = 0;
  const int saved_errno = errno;
  if (g_saved.alternate) WriteRaw(g_saved.out, g_saved.leave_alternate, g_saved.leave_alternate_size);
  else WriteRaw(g_saved.out, g_saved.leave_normal, g_saved.leave_normal_size);
  g_saved.alternate = 0;
  tcsetattr(g_saved.in, TCSADRAIN, &g_saved.attributes);
  errno = saved_errno;
}

extern "C" void OnFatalSignal(int sig) {
  RestoreTerminal();
  // The handler was reset to the default on entry: this ends the program
  // with the signal's own effect (and core dump).
  raise(sig);
}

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

void InstallHandlers() {
  struct sigaction fatal {};
  fatal.sa_handler = OnFatalSignal;
  sigemptyset(&fatal.sa_mask);
  fatal.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int sig : {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) sigaction(sig, &fatal, nullptr);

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

// ---------------------------------------------------------------------------

class TerminalBackend final : public Backend {
 public:
  TerminalBackend(const HostOptions& options, int in, int out)
      : in_(in),
        out_(out),
        aspect_(options.aspect),
        linux_console_([] {
          const char* t = std::getenv("TERM");
          return t && std::string_view(t) == "linux";
        }()),
        encoder_(terminal::ColorModeFor(std::getenv("TERM"), std::getenv("COLORTERM"))),
        decoder_(std::getenv("TERM")) {}

  bool Start(std::string* error) {
    if (!isatty(in_) || !isatty(out_)) {
      *error = "standard input and output are not a terminal";
      return false;
    }
    if (tcgetattr(in_, &g_saved.attributes) != 0) {
      *error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
      return false;
    }
    if (g_wake[0] < 0 && pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) != 0) {
      *error = std::string("cannot make a pipe: ") + std::strerror(errno);
      return false;
    }
    g_saved.in = in_;
    g_saved.out = out_;
    const std::string keyboard_pop = linux_console_ ? "" : kKeyboardPop;
    const std::string tail = std::string("\x1b[0m\x1b[?25h");
    Store(g_saved.leave_normal, &g_saved.leave_normal_size, sizeof g_saved.leave_normal,
          kCancel + std::string(kSyncEnd) + keyboard_pop + tail);
    Store(g_saved.leave_alternate, &g_saved.leave_alternate_size, sizeof g_saved.leave_alternate,
          kCancel + std::string(kSyncEnd) + keyboard_pop + "\x1b[?1049l" + keyboard_pop + tail);
    InstallHandlers();
    EnterRaw();
    return true;
  }

  ~TerminalBackend() override { Restore(); }

  void ModeSet(const Machine& machine) override {
    std::string s;
    if (machine.graphics()) {
      if (!g_saved.alternate) {
        s += "\x1b[?1049h";
        if (!linux_console_) s += kKeyboardPush;
        g_saved.alternate = 1;
      }
      s += "\x1b[?25l\x1b[0m\x1b[2J";
      Send(s);
      placement_.reset();
      Draw(machine);
    } else {
      if (g_saved.alternate) {
        if (!linux_console_) s += kKeyboardPop;
        s += "\x1b[?1049l";
        g_saved.alternate = 0;
      }
      // Mode 03h: a blank screen with the cursor at the top left.
      s += "\x1b[0m\x1b[H\x1b[2J\x1b[?25h";
      Send(s);
    }
  }

  void ConsoleLine(const Machine&, std::string_view line) override {
    std::string s(line);
    s += "\r\n";
    Send(s);
  }

  // A terminal that can no longer be read or written asks the program to
  // stop, rather than leave it running with nobody to see it.
  bool CloseRequested() const override { return broken_ || input_closed_; }

  void Present(const Machine& machine) override {
    if (!machine.graphics()) return;
    if (Busy()) {
      behind_ = true;  // the newest frame is shown once the terminal is ready
      return;
    }
    Draw(machine);
  }

  void PumpInput(Machine& machine) override {
    HandleNotes(machine);
    ReadInput();
    const auto now = Clock::now();
    if (decoder_.Waiting() && now - last_input_ >= KeyDecoder::kSequenceWait) decoder_.Flush();
    std::vector<KeyEvent> events;
    while (auto key = decoder_.Next()) Handle(*key, now, &events);
    relay_.Tick(now, &events);
    for (const auto& e : events) machine.Key(e);
  }

  void WaitForInput(Machine& machine, std::chrono::milliseconds timeout) override {
    const auto now = Clock::now();
    auto until = now + timeout;
    if (decoder_.Waiting()) until = std::min(until, last_input_ + KeyDecoder::kSequenceWait);
    if (auto d = relay_.Deadline()) until = std::min(until, *d);
    if (behind_) until = std::min(until, now + 2ms);
    const auto ms = std::max<long>(0, std::chrono::ceil<std::chrono::milliseconds>(until - now).count());
    pollfd fds[2] = {{in_, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(ms)) > 0 && (fds[1].revents & POLLIN)) {
      char drain[64];
      while (read(g_wake[0], drain, sizeof drain) > 0) {
      }
    }
    HandleNotes(machine);
    if (behind_ && machine.graphics() && !Busy()) Draw(machine);
  }

  void Restore() noexcept override { RestoreTerminal(); }

 private:
  void EnterRaw() {
    termios raw = g_saved.attributes;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(in_, TCSADRAIN, &raw);
    g_saved.changed = 1;
    if (!linux_console_) Send(kKeyboardPush);
  }

  // Back from a stop: the terminal was restored for the shell.
  void Reenter(const Machine& machine) {
    EnterRaw();
    if (machine.graphics()) {
      g_saved.alternate = 1;
      std::string s = "\x1b[?1049h";
      if (!linux_console_) s += kKeyboardPush;
      s += "\x1b[?25l";
      Send(s);
      placement_.reset();
      Draw(machine);
    }
  }

  void HandleNotes(const Machine& machine) {
    if (g_continued) {
      g_continued = 0;
      if (!g_saved.changed) Reenter(machine);
      else if (machine.graphics()) Redraw(machine);
    }
    if (g_resized) {
      g_resized = 0;
      if (machine.graphics()) Redraw(machine);
    }
  }

  void Redraw(const Machine& machine) {
    placement_.reset();
    Draw(machine);
  }

  // The terminal has not yet taken all of the last frame.
  bool Busy() const {
    int queued = 0;
    return ioctl(out_, TIOCOUTQ, &queued) == 0 && queued > 0;
  }

  Placement CurrentPlacement() const {
    winsize ws{};
    int columns = 80, rows = 24;
    if (ioctl(out_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      columns = ws.ws_col;
      rows = ws.ws_row;
    }
    return terminal::FitPicture(columns, rows, aspect_);
  }

  void Draw(const Machine& machine) {
    behind_ = false;
    frame_.clear();
    if (!linux_console_) frame_ += kSyncBegin;
    const Placement placement = CurrentPlacement();
    if (!placement_ || *placement_ != placement) {
      placement_ = placement;
      resampler_.emplace(kScreenWidth, kScreenHeight, placement.width, placement.height);
      pixels_.assign(static_cast<std::size_t>(placement.width) * static_cast<std::size_t>(placement.height), Rgb{});
      encoder_.Reset(placement);
      frame_ += "\x1b[0m\x1b[2J";
    }
    if (palette_version_ != machine.palette_version()) {
      palette_version_ = machine.palette_version();
      colors_ = terminal::PaletteColors(machine.palette());
    }
    resampler_->Run(machine.frame_buffer, colors_, pixels_);
    encoder_.Encode(pixels_, &frame_);
    if (!linux_console_) frame_ += kSyncEnd;
    Send(frame_);
  }

  void Send(std::string_view s) {
    if (!broken_ && !WriteRaw(out_, s.data(), s.size()) && (errno == EIO || errno == EPIPE || errno == EBADF)) {
      broken_ = true;
    }
  }

  void ReadInput() {
    char buf[4096];
    for (;;) {
      pollfd pfd{in_, POLLIN, 0};
      if (poll(&pfd, 1, 0) <= 0) return;
      if (!(pfd.revents & POLLIN)) {
        if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) input_closed_ = true;
        return;
      }
      const ssize_t n = read(in_, buf, sizeof buf);
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
        // The terminal went away (a raw terminal gives no end of file).
        input_closed_ = true;
        return;
      }
      if (n < 0) return;
      decoder_.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
      last_input_ = Clock::now();
    }
  }

  void Handle(const TerminalKey& key, Clock::time_point now, std::vector<KeyEvent>* events) {
    const bool ctrl_only = (key.modifiers & (terminal::kCtrl | terminal::kAlt)) == terminal::kCtrl;
    const bool press = key.action != TerminalKey::Action::kRelease;
    // Ctrl+Z stops the program as it does a command in the shell.
    if (ctrl_only && key.key == PcKey{0x2C}) {
      if (press) {
        relay_.ReleaseAll(events);
        raise(SIGTSTP);
      }
      return;
    }
    // Ctrl+C is a key for the program; but three in a row, with nothing else
    // typed between, stop it as an interrupt would.
    if (press && key.action == TerminalKey::Action::kPress) {
      if (ctrl_only && key.key == PcKey{0x2E}) {
        if (++interrupts_ == 3) raise(SIGINT);
      } else if (!(key.key == keys::kLeftCtrl || key.key == keys::kRightCtrl)) {
        interrupts_ = 0;
      }
    }
    relay_.Key(key, now, events);
  }

  int in_, out_;
  Aspect aspect_;
  bool linux_console_;
  bool broken_ = false;
  bool input_closed_ = false;
  bool behind_ = false;
  int interrupts_ = 0;
  CellEncoder encoder_;
  KeyDecoder decoder_;
  KeyRelay relay_;
  Clock::time_point last_input_{};
  std::optional<Placement> placement_;
  std::optional<Resampler> resampler_;
  std::vector<Rgb> pixels_;
  std::vector<Rgb> colors_;
  std::uint64_t palette_version_ = ~std::uint64_t{0};
  std::string frame_;
};

}  // namespace

std::unique_ptr<Backend> MakeTerminalBackend(const HostOptions& options, const ProgramInfo&, std::string* error) {
  try {
    auto backend = std::make_unique<TerminalBackend>(options, STDIN_FILENO, STDOUT_FILENO);
    if (!backend->Start(error)) return nullptr;
    return backend;
  } catch (const std::exception& e) {
    *error = e.what();
    return nullptr;
  }
}

}  // namespace pc

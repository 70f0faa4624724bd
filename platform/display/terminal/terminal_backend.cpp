// The terminal backend's screen: its start and end, the mode changes, the
// frames and the console lines, and the writes that never wait.
#include "platform/display/terminal/terminal_backend.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/base/messages.h"
#include "platform/display/console_out.h"

namespace pc::terminal {
namespace {

using namespace std::chrono_literals;

// How long a mode change waits for a reader of standard output to take the
// console lines, and then to write them to the terminal.
constexpr auto kConsoleReaderWait = 300ms;
constexpr auto kConsoleReaderWrite = 5ms;
// How often a pane whose size tmux and its terminal do not yet agree on is
// looked at again.
constexpr auto kPaneSettleWait = 20ms;

}  // namespace

bool TerminalBackend::Start(std::string* error) {
  if (!isatty(in_) || !isatty(out_)) {
    *error = "standard input and output are not a terminal";
    return false;
  }
  // A terminal that says it moves no cursor and shows no colour (an
  // editor's shell buffer, say) cannot show the picture.
  if (const char* term = std::getenv("TERM"); term && std::string_view(term) == "dumb") {
    *error = "the terminal cannot show the picture (TERM=dumb)";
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
  terminal::g_focus_reports = focus_reports_;
  OpenOutput();
  terminal::PrepareRestore(!linux_console_, "");
  InstallHandlers();
  EnterRaw();
  ChooseGraphics();
  return true;
}

TerminalBackend::~TerminalBackend() {
  Restore();
  if (write_fd_ != out_) {
    g_saved.out = out_;
    close(write_fd_);
  }
  device_.Close();
}

void TerminalBackend::ModeSet(const Machine& machine) {
  AwaitConsoleReader();
  std::string s;
  if (machine.graphics()) {
    std::size_t switched = 0;  // bytes up to the end of the switch
    if (!g_saved.alternate) {
      s += "\x1b[?1049h";
      switched = s.size();
      if (!linux_console_) s += kKeyboardPush;
    }
    s += "\x1b[?25l\x1b[0m\x1b[2J";
    if (Send(s) >= switched && switched > 0) ShowingAlternate();
    placement_.reset();
    Draw(machine);
  } else {
    std::size_t switched = 0;
    AwaitLastReport();
    if (g_saved.alternate) {
      s += writer_->Leave();
      if (!linux_console_) s += kKeyboardPop;
      s += "\x1b[?1049l";
      switched = s.size();
    }
    // Mode 03h: a blank screen with the cursor at the top left. What the
    // screen showed goes into the terminal's history first: a line feed a
    // row, from the cursor (below the last line written), scrolls every
    // line up to the cursor's off the top; the clear then erases only
    // blank rows, or what stood below the cursor.
    s += "\x1b[0m";
    s.append(static_cast<std::size_t>(CurrentSize().rows), '\n');
    s += "\x1b[H\x1b[2J\x1b[?25h";
    if (Send(s) >= switched && switched > 0) g_saved.alternate = 0;
    // The lines on standard error held meanwhile, on the text screen now.
    if (!g_saved.alternate) ReleaseTerminalLines();
  }
}

ConsoleStatus TerminalBackend::ConsoleLine(const Machine&, std::string_view line) {
  if (!device_.reader_shows_console) {
    std::string s(line);
    s += "\r\n";
    Send(s);
  }
  return device_.console_to_stdout ? WriteConsoleLine(line) : ConsoleStatus{};
}

void TerminalBackend::Present(const Machine& machine) {
  if (!machine.graphics()) return;
  if (Busy()) {
    behind_ = true;  // the newest frame is shown once the terminal is ready
    return;
  }
  Draw(machine);
}

void TerminalBackend::AwaitConsoleReader() const {
  if (!device_.reader_shows_console) return;
  const auto deadline = Clock::now() + kConsoleReaderWait;
  int unread = 0;
  while (ioctl(STDOUT_FILENO, FIONREAD, &unread) == 0 && unread > 0 && Clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  std::this_thread::sleep_for(kConsoleReaderWrite);
}

void TerminalBackend::EnterRaw() {
  termios raw = g_saved.attributes;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  // A reader of standard output that writes the console lines to this
  // terminal (tee) writes bare line feeds: they keep their carriage return.
  if (!device_.reader_shows_console) raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(in_, TCSADRAIN, &raw);
  g_saved.changed = 1;
  if (!linux_console_) Send(kKeyboardPush);
  if (focus_reports_) Send(terminal::kFocusReportsOn);
}

void TerminalBackend::ShowingAlternate() {
  g_saved.alternate = 1;
  HoldTerminalLines(write_fd_);
}

void TerminalBackend::Reenter(const Machine& machine) {
  EnterRaw();
  if (machine.graphics()) {
    std::string s = "\x1b[?1049h";
    const std::size_t switched = s.size();
    if (!linux_console_) s += kKeyboardPush;
    s += "\x1b[?25l";
    if (Send(s) >= switched) ShowingAlternate();
    placement_.reset();
    Draw(machine);
  }
}

void TerminalBackend::OpenOutput() {
  write_fd_ = out_;
  g_blocking_out = true;
  const std::string path = "/proc/self/fd/" + std::to_string(out_);
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0 && isatty(fd)) {
    write_fd_ = fd;
    g_blocking_out = false;
  } else if (fd >= 0) {
    close(fd);
  }
  g_saved.out = write_fd_;
}

void TerminalBackend::HandleNotes(const Machine& machine) {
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

void TerminalBackend::Redraw(const Machine& machine) {
  placement_.reset();
  Draw(machine);
}

bool TerminalBackend::Busy() const {
  if (Paced()) return true;
  pollfd pfd{write_fd_, POLLOUT, 0};
  return poll(&pfd, 1, 0) == 0;
}

void TerminalBackend::Draw(const Machine& machine) {
  behind_ = false;
  if (!FollowPane()) return;
  // tmux resizes a pane's terminal some time after its layout changed (a
  // split while no client is attached: when one attaches): a picture for
  // the old size would stand over the panes beside, which tmux does not
  // blank. Drawn once the two agree.
  if (const TerminalSize now = CurrentSize();
      tmux_pane_ && (now.columns != tmux_pane_->width || now.rows != tmux_pane_->height)) {
    behind_ = true;
    pace_until_ = Clock::now() + kPaneSettleWait;
    return;
  }
  frame_.clear();
  if (!linux_console_) frame_ += kSyncBegin;
  const TerminalSize size = CurrentSize();
  const bool cleared = !placement_ || *placement_ != size;
  if (cleared) {
    placement_ = size;
    writer_->Reset(size, &frame_);
    // The picture's erasing through tmux follows where it stands.
    if (writer_->through_tmux()) terminal::PrepareRestore(!linux_console_, writer_->Leave());
  }
  if (palette_version_ != machine.palette_version()) {
    palette_version_ = machine.palette_version();
    colours_ = terminal::PaletteColours(machine.palette());
  }
  writer_->Draw(machine.frame_buffer, colours_, &frame_);
  UpdateNotice(cleared, &frame_);
  if (!linux_console_) frame_ += kSyncEnd;
  Send(frame_);
  Pace();
}

std::size_t TerminalBackend::Send(std::string_view s) {
  if (broken_) return 0;
  if (cut_) {
    if (cut_end_.empty()) cut_end_ = std::string(kCancel) + (linux_console_ ? "" : kSyncEnd);
    const std::size_t n = WriteRaw(write_fd_, cut_end_.data(), cut_end_.size());
    cut_end_.erase(0, n);
    if (!cut_end_.empty()) {
      Dropped();
      return 0;
    }
    cut_ = false;
  }
  const std::size_t written = WriteRaw(write_fd_, s.data(), s.size());
  if (written < s.size()) {
    Dropped();
    cut_ = written > 0;
  }
  return written;
}

void TerminalBackend::Dropped() {
  if (errno == EIO || errno == EPIPE || errno == EBADF) broken_ = true;
  placement_.reset();
  behind_ = true;
}

}  // namespace pc::terminal

namespace pc {

std::unique_ptr<Backend> MakeTerminalBackend(const DisplayOptions& options, const ProgramInfo&,
                                             const TerminalDevice& device, std::string* error) {
  std::unique_ptr<terminal::TerminalBackend> backend;
  try {
    backend = std::make_unique<terminal::TerminalBackend>(options, device);
  } catch (const std::exception& e) {
    TerminalDevice(device).Close();
    *error = e.what();
    return nullptr;
  }
  // From here on the backend closes what the device opened.
  if (!backend->Start(error)) return nullptr;
  return backend;
}

}  // namespace pc

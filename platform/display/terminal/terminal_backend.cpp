// The terminal on standard input and output as the PC's screen and keyboard.
//
// Text mode is the terminal's normal screen; mode 13h is drawn on the
// alternate screen in kitty graphics, sixel or a mosaic of block characters,
// as the terminal answers at start (or as asked). Everything that changes
// the terminal is undone on every way out, also from signal handlers, with a
// sequence prepared beforehand (saved_terminal.h).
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
#include <thread>
#include <utility>

#include "platform/base/messages.h"
#include "platform/display/backend_factories.h"
#include "platform/display/console_out.h"
#include "platform/display/terminal/frame_writer.h"
#include "platform/display/terminal/host_keys.h"
#include "platform/display/terminal/key_decoder.h"
#include "platform/display/terminal/key_relay.h"
#include "platform/display/terminal/multiplexer.h"
#include "platform/display/terminal/notice_line.h"
#include "platform/display/terminal/rgb.h"
#include "platform/display/terminal/saved_terminal.h"
#include "platform/display/terminal/screen_bounds.h"

namespace pc {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using terminal::FrameWriter;
using terminal::g_blocking_out;
using terminal::g_continued;
using terminal::g_resized;
using terminal::g_saved;
using terminal::g_wake;
using terminal::InstallHandlers;
using terminal::kCancel;
using terminal::KeyDecoder;
using terminal::KeyRelay;
using terminal::kKeyboardPop;
using terminal::kKeyboardPush;
using terminal::kSyncBegin;
using terminal::kSyncEnd;
using terminal::RestoreTerminal;
using terminal::Rgb;
using terminal::TerminalKey;
using terminal::TerminalSize;
using terminal::WriteRaw;

// How long a mode change waits for a reader of standard output to take the
// console lines, and then to write them to the terminal.
constexpr auto kConsoleReaderWait = 300ms;
constexpr auto kConsoleReaderWrite = 5ms;
// The most input read in one call.
constexpr std::size_t kMostRead = 16384;
// How often tmux is asked where the pane is, when the picture goes through it.
constexpr auto kPaneWatchEvery = 200ms;
// Through tmux: the status report asked after each frame and its answer, and
// how long a frame waits for it at most, or, in a pane that gets no answers,
// at all.
constexpr char kStatusReport[] = "\x1b[5n";
constexpr char kStatusOk[] = "\x1b[0n";
constexpr auto kTmuxFrameWait = 1000ms;
constexpr auto kTmuxInactiveFrameWait = 200ms;
// How often a pane whose size tmux and its terminal do not yet agree on is
// looked at again.
constexpr auto kPaneSettleWait = 20ms;

class TerminalBackend final : public Backend {
 public:
  TerminalBackend(const DisplayOptions& options, const TerminalDevice& device)
      : device_(device),
        in_(device.in),
        out_(device.out),
        aspect_(options.aspect),
        linux_console_([] {
          const char* t = std::getenv("TERM");
          return t && std::string_view(t) == "linux";
        }()),
        graphics_(options.terminal_graphics),
        verbose_(options.verbose),
        focus_reports_(options.pause_on_focus_loss),
        decoder_(std::getenv("TERM")) {}

  bool Start(std::string* error) {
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

  ~TerminalBackend() override {
    Restore();
    if (write_fd_ != out_) {
      g_saved.out = out_;
      close(write_fd_);
    }
    device_.Close();
  }

  void ModeSet(const Machine& machine) override {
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

  // A line the terminal cannot take is dropped; a terminal that is gone
  // asks to stop (CloseRequested). With standard output redirected the line
  // goes there too, and the host acts on a failure there.
  ConsoleStatus ConsoleLine(const Machine&, std::string_view line) override {
    if (!device_.reader_shows_console) {
      std::string s(line);
      s += "\r\n";
      Send(s);
    }
    return device_.console_to_stdout ? WriteConsoleLine(line) : ConsoleStatus{};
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
    if (decoder_.Waiting() && now - last_input_ >= decoder_.Wait()) decoder_.Flush();
    while (auto key = decoder_.Next()) Handle(*key, now, &events_);
    TakeFocus();
    relay_.Tick(now, &events_);
    for (const auto& e : events_) machine.Key(e);
    events_.clear();
    last_call_ = now;
  }

  std::vector<HostCommand> TakeCommands() override { return std::exchange(commands_, {}); }

  // Returns early only for what came since the last call here or to
  // PumpInput: input already read, and deadlines already passed, wait for
  // the next PumpInput, which the host may hold back until a frame is due.
  void WaitForInput(const Machine& machine, std::chrono::milliseconds timeout) override {
    const auto now = Clock::now();
    const auto since = last_call_;
    auto until = now + timeout;
    const auto due = [&](Clock::time_point t) {
      if (t > since) until = std::min(until, t);
    };
    if (decoder_.Waiting()) due(last_input_ + decoder_.Wait());
    if (auto d = relay_.Deadline()) due(*d);
    if (pace_until_) due(*pace_until_);
    const bool drawing = behind_ && machine.graphics() && !broken_ && !Paced();
    if (until > now) {
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
      // Input is looked at only while none is read and waiting; a closed
      // terminal would wake every poll.
      pollfd fds[3] = {
          {input_closed_ ? -1 : in_, POLLIN, 0}, {g_wake[0], POLLIN, 0}, {drawing ? write_fd_ : -1, POLLOUT, 0}};
      if (poll(fds, 3, static_cast<int>(ms)) > 0) {
        if (fds[1].revents & POLLIN) {
          char drain[64];
          while (read(g_wake[0], drain, sizeof drain) > 0) {
          }
        }
        if (fds[0].revents) {
          ReadInput();
          // The host's keys act even while the program is held (paused);
          // the program's keys wait for its next poll.
          while (auto key = decoder_.Next()) Handle(*key, Clock::now(), &events_);
          TakeFocus();
        }
      }
    }
    last_call_ = Clock::now();
    HandleNotes(machine);
    if (behind_ && machine.graphics() && !Busy()) Draw(machine);
    // A paused program draws nothing: the notice comes and goes here.
    std::string notice;
    if (machine.graphics() && placement_ && !behind_) UpdateNotice(false, &notice);
    if (!notice.empty()) Send(notice);
  }

  void ShowNotice(std::string_view text) override { notice_line_.Show(text, Clock::now()); }

  void Restore() noexcept override { RestoreTerminal(); }

 private:
  // The console lines that a reader of standard output (tee) copies to the
  // terminal come before the screen changes mode: a bounded wait until it
  // has taken them all, and a moment to write them.
  void AwaitConsoleReader() const {
    if (!device_.reader_shows_console) return;
    const auto deadline = Clock::now() + kConsoleReaderWait;
    int unread = 0;
    while (ioctl(STDOUT_FILENO, FIONREAD, &unread) == 0 && unread > 0 && Clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(kConsoleReaderWrite);
  }

  void EnterRaw() {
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

  // The terminal's focus going or coming back, for the host.
  void TakeFocus() {
    if (const auto focus = decoder_.TakeFocus()) {
      commands_.push_back(*focus ? HostCommand::kFocusGained : HostCommand::kFocusLost);
    }
  }

  void UpdateNotice(bool cleared, std::string* out) {
    notice_line_.Update(Clock::now(), writer_->FreeRow(*placement_), placement_->columns, writer_->choice().colours,
                        cleared, out);
  }

  // The picture is on the alternate screen: the lines on standard error, when
  // that is this terminal too, wait until it is left, rather than land
  // across the picture where the cursor stands.
  void ShowingAlternate() {
    g_saved.alternate = 1;
    HoldTerminalLines(write_fd_);
  }

  // Back from a stop: the terminal was restored for the shell.
  void Reenter(const Machine& machine) {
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

  // Writes go to the terminal opened anew, with a file status of its own,
  // so that they need not block; the shell's open file is left as it is.
  void OpenOutput() {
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

  // The terminal has not yet taken the last frame: it has no room for more.
  bool Busy() const {
    if (Paced()) return true;
    pollfd pfd{write_fd_, POLLOUT, 0};
    return poll(&pfd, 1, 0) == 0;
  }

  // Through tmux, the pane takes a frame at once and tmux holds it for the
  // terminal it runs in, however slow that is: a frame waits until that
  // terminal has answered a status report sent after the last one (the
  // answer comes to the active pane only, so another pane waits a while
  // instead), and at most kTmuxFrameWait.
  bool Paced() const { return pace_until_ && Clock::now() < *pace_until_; }
  void Pace() {
    if (!writer_->through_tmux() || !tmux_pane_) return;
    if (tmux_pane_->active) {
      Send(terminal::TmuxPassthrough(kStatusReport));
      pace_until_ = Clock::now() + kTmuxFrameWait;
    } else {
      pace_until_ = Clock::now() + kTmuxInactiveFrameWait;
    }
  }
  // Takes the terminal's status reports out of what it sent.
  void TakeStatusReports(std::string* input) {
    for (std::size_t at; (at = input->find(kStatusOk)) != std::string::npos;) {
      input->erase(at, std::strlen(kStatusOk));
      pace_until_.reset();
    }
  }

  TerminalSize CurrentSize() const { return terminal::SizeOf(out_); }

  // Asks the terminal what it can show (unless told, or behind a
  // multiplexer that would answer for itself; under tmux with its
  // passthrough on, the terminal tmux runs in), and settles how to draw.
  void ChooseGraphics() {
    const auto which = terminal::WhichMultiplexer(std::getenv("TMUX"), std::getenv("STY"), std::getenv("TERM"));
    const bool multiplexer = which != terminal::Multiplexer::kNone;
    std::optional<terminal::TmuxPane> pane;
    if (which == terminal::Multiplexer::kTmux && !linux_console_) pane = terminal::AskTmuxPane(terminal::kQueryTimeout);
    // tmux hands what the terminal answers to the active pane: another
    // pane's program would have it typed in.
    const bool through = pane && pane->passthrough && pane->active;
    terminal::TerminalReplies replies;
    const bool pixels = graphics_ == TerminalGraphics::kKitty || graphics_ == TerminalGraphics::kSixel;
    if (!linux_console_ && (pixels || (graphics_ == TerminalGraphics::kAuto && (!multiplexer || through)))) {
      std::string typed;
      replies = terminal::QueryTerminal(in_, write_fd_, terminal::kQueryTimeout, &typed, through);
      // A client of tmux that has only just attached takes the terminal's
      // device attributes for itself while it asks its own questions: once
      // more, when those are done.
      if (through && !replies.answered)
        replies = terminal::QueryTerminal(in_, write_fd_, terminal::kQueryTimeout, &typed, through);
      if (!typed.empty()) {
        decoder_.Feed(typed);
        last_input_ = Clock::now();
      }
    }
    // Kitty graphics are not placed through tmux: sixel or the mosaic.
    const bool outer_kitty = through && replies.kitty;
    if (through) replies.kitty = false;
    const auto colours = terminal::ColoursFromEnvironment(linux_console_);
    const std::string asked =
        through ? "the terminal tmux runs in" + (pane->termname.empty() ? "" : " (" + pane->termname + ")")
                : "the terminal";
    // kitty draws the sextants itself, also when tmux runs in it and the
    // pane has none of kitty's environment: tmux tells its client's TERM.
    const bool sextants = terminal::DrawsSextants(std::getenv("TERM"), std::getenv("KITTY_WINDOW_ID")) ||
                          (pane && terminal::DrawsSextants(pane->termname.c_str(), nullptr));
    auto choice = terminal::ChooseGraphics(graphics_, replies, colours.mode, multiplexer && !through, linux_console_,
                                           sextants, asked);
    choice.colour_reason = colours.reason;
    if (through && choice.mode == TerminalGraphics::kSixel) choice.reason += ", through tmux's passthrough";
    if (const auto at = choice.reason.find(" has no pictures"); outer_kitty && at != std::string::npos)
      choice.reason.replace(at, 16, " has kitty graphics, which are not placed through tmux");
    // No cell size told, but the text area's: the cell from that.
    const TerminalSize size = CurrentSize();
    if (choice.cell_width <= 0 && replies.area_width > 0 && replies.area_height > 0) {
      choice.cell_width = replies.area_width / size.columns;
      choice.cell_height = replies.area_height / size.rows;
    }
    writer_.emplace(choice, aspect_);
    if (through && choice.mode == TerminalGraphics::kSixel) {
      tmux_pane_ = pane;
      writer_->ThroughTmux(FrameWriter::Offset{pane->top, pane->left});
      pane_watch_.emplace(kPaneWatchEvery);
    }
    if (verbose_) {
      // The terminal is raw by now: it needs the carriage return too.
      const char* end = isatty(STDERR_FILENO) ? "\r\n" : "\n";
      std::string lines = terminal::Describe(choice) + end;
      const bool mosaic = !writer_->pixels() && graphics_ == TerminalGraphics::kAuto && !linux_console_;
      if (const std::string hint = terminal::PixelsHint(which, pane, replies.sixel, outer_kitty);
          mosaic && !hint.empty())
        lines += hint + end;
      [[maybe_unused]] const auto n = write(STDERR_FILENO, lines.data(), lines.size());
    }
    // The picture goes with the alternate screen, on every way out.
    const std::string leave = writer_->Leave();
    if (!leave.empty()) terminal::PrepareRestore(!linux_console_, leave);
  }

  // Under tmux: the pane moved, was resized or zoomed, or its window was
  // hidden or shown again. tmux's redraw of the panes does not always erase
  // the picture where it stood (a pane narrower than the window is redrawn
  // without blanks), and a frame may have been drawn there before the news
  // came: tmux draws the whole screen afresh, which takes every sixel pixel
  // away, and the picture is drawn anew where the pane is now, if it shows
  // (a hidden pane's would stand over another window). Whether it shows.
  bool FollowPane() {
    if (!pane_watch_) return true;
    if (const auto now = pane_watch_->Poll(Clock::now()); now && now != tmux_pane_) {
      tmux_pane_ = now;
      writer_->ThroughTmux(FrameWriter::Offset{now->top, now->left});
      placement_.reset();
      terminal::TmuxRefreshClient();
    }
    return tmux_pane_ && tmux_pane_->visible;
  }

  void Draw(const Machine& machine) {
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

  // Returns how much of s was written. What is not written is dropped: the
  // next output begins by cancelling a sequence that may have been cut off
  // and closing the synchronised update it was in, and the next frame draws
  // every cell again.
  std::size_t Send(std::string_view s) {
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

  void Dropped() {
    if (errno == EIO || errno == EPIPE || errno == EBADF) broken_ = true;
    placement_.reset();
    behind_ = true;
  }

  // Reads what the terminal has sent, up to kMostRead bytes a call: a flood
  // of input (a paste) waits in the terminal's own buffer, bounded there,
  // and the picture is drawn between the reads. Keys beyond what the
  // keyboard buffer holds are dropped there, as a full buffer drops them.
  void ReadInput() {
    char buf[4096];
    for (std::size_t read_now = 0; read_now < kMostRead;) {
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
      read_now += static_cast<std::size_t>(n);
      std::string got(buf, static_cast<std::size_t>(n));
      if (writer_ && writer_->through_tmux()) TakeStatusReports(&got);
      decoder_.Feed(got);
      last_input_ = Clock::now();
    }
  }

  void Handle(const TerminalKey& key, Clock::time_point now, std::vector<KeyEvent>* events) {
    const bool ctrl_only = (key.modifiers & (terminal::kCtrl | terminal::kAlt)) == terminal::kCtrl;
    const bool press = key.action != TerminalKey::Action::kRelease;
    if (const terminal::HostKey hot = host_keys_.Route(key); hot.swallowed) {
      if (hot.command) commands_.push_back(*hot.command);
      return;
    }
    // Ctrl+Z stops the program as it does a command in the shell.
    if (ctrl_only && key.key == keys::kZ) {
      if (press) {
        relay_.ReleaseAll(events);
        raise(SIGTSTP);
      }
      return;
    }
    // Ctrl+C is a key for the program; but three in a row, with nothing else
    // typed between, stop it as an interrupt would.
    if (press && key.action == TerminalKey::Action::kPress) {
      if (ctrl_only && key.key == keys::kC) {
        if (++interrupts_ == 3) raise(SIGINT);
      } else if (!(key.key == keys::kLeftCtrl || key.key == keys::kRightCtrl)) {
        interrupts_ = 0;
      }
    }
    relay_.Key(key, now, events);
  }

  TerminalDevice device_;
  int in_, out_;
  Aspect aspect_;
  bool linux_console_;
  bool broken_ = false;
  bool input_closed_ = false;
  bool behind_ = false;
  int interrupts_ = 0;
  TerminalGraphics graphics_;
  bool verbose_;
  bool focus_reports_;                                 // asked of the terminal
  std::optional<FrameWriter> writer_;                  // settled at start
  std::optional<terminal::TmuxPane> tmux_pane_;        // under tmux, drawing through its passthrough
  std::optional<terminal::TmuxPaneWatch> pane_watch_;  // and how it changes
  std::optional<Clock::time_point> pace_until_;        // the next frame through tmux waits until then
  KeyDecoder decoder_;
  KeyRelay relay_;
  terminal::HostKeys host_keys_;
  terminal::NoticeLine notice_line_;
  std::vector<HostCommand> commands_;
  Clock::time_point last_input_{};
  std::optional<TerminalSize> placement_;
  std::vector<Rgb> colours_;
  std::uint64_t palette_version_ = ~std::uint64_t{0};
  std::string frame_;
  std::vector<KeyEvent> events_;
  int write_fd_ = -1;
  bool cut_ = false;     // the last output was cut off
  std::string cut_end_;  // what ends it, still to write
  Clock::time_point last_call_{};
};

}  // namespace

std::unique_ptr<Backend> MakeTerminalBackend(const DisplayOptions& options, const ProgramInfo&,
                                             const TerminalDevice& device, std::string* error) {
  std::unique_ptr<TerminalBackend> backend;
  try {
    backend = std::make_unique<TerminalBackend>(options, device);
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

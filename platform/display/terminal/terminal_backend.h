// The terminal on standard input and output as the PC's screen and keyboard.
//
// Text mode is the terminal's normal screen; mode 13h is drawn on the
// alternate screen in kitty graphics, sixel or a mosaic of block characters,
// as the terminal answers at start (or as asked). Everything that changes
// the terminal is undone on every way out, also from signal handlers, with a
// sequence prepared beforehand (saved_terminal.h). The backend's parts are
// defined in the files named at each group below.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/display/backend_factories.h"
#include "platform/display/terminal/frame_writer.h"
#include "platform/display/terminal/host_keys.h"
#include "platform/display/terminal/key_decoder.h"
#include "platform/display/terminal/key_relay.h"
#include "platform/display/terminal/multiplexer.h"
#include "platform/display/terminal/notice_line.h"
#include "platform/display/terminal/rgb.h"
#include "platform/display/terminal/saved_terminal.h"
#include "platform/display/terminal/screen_bounds.h"

namespace pc::terminal {

class TerminalBackend final : public Backend {
 public:
  using Clock = std::chrono::steady_clock;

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

  bool Start(std::string* error);

  ~TerminalBackend() override;

  void ModeSet(const Machine& machine) override;

  // A line the terminal cannot take is dropped; a terminal that is gone
  // asks to stop (CloseRequested). With standard output redirected the line
  // goes there too, and the host acts on a failure there.
  ConsoleStatus ConsoleLine(const Machine&, std::string_view line) override;

  // A terminal that can no longer be read or written asks the program to
  // stop, rather than leave it running with nobody to see it.
  bool CloseRequested() const override { return broken_ || input_closed_; }

  void Present(const Machine& machine) override;

  void PumpInput(Machine& machine) override;

  std::vector<HostCommand> TakeCommands() override { return std::exchange(commands_, {}); }

  // Returns early only for what came since the last call here or to
  // PumpInput: input already read, and deadlines already passed, wait for
  // the next PumpInput, which the host may hold back until a frame is due.
  void WaitForInput(const Machine& machine, std::chrono::milliseconds timeout) override;

  void ShowNotice(std::string_view text) override { notice_line_.Show(text, Clock::now()); }

  void Restore() noexcept override { RestoreTerminal(); }

 private:
  // The screen and what is written to it (terminal_backend.cpp).

  // The console lines that a reader of standard output (tee) copies to the
  // terminal come before the screen changes mode: a bounded wait until it
  // has taken them all, and a moment to write them.
  void AwaitConsoleReader() const;

  void EnterRaw();

  // The picture is on the alternate screen: the lines on standard error, when
  // that is this terminal too, wait until it is left, rather than land
  // across the picture where the cursor stands.
  void ShowingAlternate();

  // Back from a stop: the terminal was restored for the shell.
  void Reenter(const Machine& machine);

  // Writes go to the terminal opened anew, with a file status of its own,
  // so that they need not block; the shell's open file is left as it is.
  void OpenOutput();

  void HandleNotes(const Machine& machine);

  void Redraw(const Machine& machine);

  // The terminal has not yet taken the last frame: it has no room for more.
  bool Busy() const;

  TerminalSize CurrentSize() const { return terminal::SizeOf(out_); }

  void Draw(const Machine& machine);

  // Returns how much of s was written. What is not written is dropped: the
  // next output begins by cancelling a sequence that may have been cut off
  // and closing the synchronised update it was in, and the next frame draws
  // every cell again.
  std::size_t Send(std::string_view s);

  void Dropped();

  // How to draw, settled at the start (graphics_choice.cpp).

  // Asks the terminal what it can show (unless told, or behind a
  // multiplexer that would answer for itself; under tmux with its
  // passthrough on, the terminal tmux runs in), and settles how to draw.
  void ChooseGraphics();

  // What the terminal sends, the waits for it, and the notice that comes and
  // goes meanwhile (terminal_input.cpp).

  // Reads what the terminal has sent, up to kMostRead bytes a call: a flood
  // of input (a paste) waits in the terminal's own buffer, bounded there,
  // and the picture is drawn between the reads. Keys beyond what the
  // keyboard buffer holds are dropped there, as a full buffer drops them.
  void ReadInput();

  void Handle(const TerminalKey& key, Clock::time_point now, std::vector<KeyEvent>* events);

  // The terminal's focus going or coming back, for the host.
  void TakeFocus();

  void UpdateNotice(bool cleared, std::string* out);

  // Through tmux (tmux_pacing.cpp).

  // Through tmux, the pane takes a frame at once and tmux holds it for the
  // terminal it runs in, however slow that is: a frame waits until that
  // terminal has answered a status report sent after the last one (the
  // answer comes to the active pane only, so another pane waits a while
  // instead), and at most kTmuxFrameWait.
  bool Paced() const { return pace_until_ && Clock::now() < *pace_until_; }
  void Pace();
  // Takes the terminal's status reports out of what it sent.
  void TakeStatusReports(std::string* input);
  // Before the screen goes back to text mode: the answer to a report still
  // asked for is read, for a moment at most.
  void AwaitLastReport();

  // Under tmux: the pane moved, was resized or zoomed, or its window was
  // hidden or shown again. tmux's redraw of the panes does not always erase
  // the picture where it stood (a pane narrower than the window is redrawn
  // without blanks), and a frame may have been drawn there before the news
  // came: tmux draws the whole screen afresh, which takes every sixel pixel
  // away, and the picture is drawn anew where the pane is now, if it shows
  // (a hidden pane's would stand over another window). Whether it shows.
  bool FollowPane();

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
  bool report_asked_ = false;                          // and its answer not yet read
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

}  // namespace pc::terminal

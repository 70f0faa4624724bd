// The terminal backend through tmux: following the pane it draws in, and
// pacing the frames to the terminal that tmux runs in.
#include <poll.h>

#include <cstring>

#include "platform/display/terminal/terminal_backend.h"

namespace pc::terminal {
namespace {

using namespace std::chrono_literals;

// Through tmux: the status report asked after each frame and its answer, and
// how long a frame waits for it at most, or, in a pane that gets no answers,
// at all.
constexpr char kStatusReport[] = "\x1b[5n";
constexpr char kStatusOk[] = "\x1b[0n";
constexpr auto kTmuxFrameWait = 1000ms;
constexpr auto kTmuxInactiveFrameWait = 200ms;
// How long the way back to text mode waits for the answer to the last
// report, which would otherwise reach the shell after the program and be
// echoed there as "^[[0n".
constexpr auto kLastReportWait = 300ms;

}  // namespace

void TerminalBackend::Pace() {
  if (!writer_->through_tmux() || !tmux_pane_) return;
  if (tmux_pane_->active) {
    Send(terminal::TmuxPassthrough(kStatusReport));
    report_asked_ = true;
    pace_until_ = Clock::now() + kTmuxFrameWait;
  } else {
    pace_until_ = Clock::now() + kTmuxInactiveFrameWait;
  }
}

void TerminalBackend::TakeStatusReports(std::string* input) {
  for (std::size_t at; (at = input->find(kStatusOk)) != std::string::npos;) {
    input->erase(at, std::strlen(kStatusOk));
    pace_until_.reset();
    report_asked_ = false;
  }
}

void TerminalBackend::AwaitLastReport() {
  for (const auto until = Clock::now() + kLastReportWait; report_asked_ && !input_closed_ && Clock::now() < until;) {
    pollfd pfd{in_, POLLIN, 0};
    poll(&pfd, 1, 20);
    ReadInput();
  }
}

bool TerminalBackend::FollowPane() {
  if (!pane_watch_) return true;
  if (const auto now = pane_watch_->Poll(Clock::now()); now && now != tmux_pane_) {
    tmux_pane_ = now;
    writer_->ThroughTmux(FrameWriter::Offset{now->top, now->left});
    placement_.reset();
    terminal::TmuxRefreshClient();
  }
  return tmux_pane_ && tmux_pane_->visible;
}

}  // namespace pc::terminal

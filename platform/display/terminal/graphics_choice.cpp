// The terminal backend's start: what the terminal (or the one tmux runs in)
// can show, asked or told, and how the picture is drawn from then on.
#include <unistd.h>

#include "platform/display/terminal/terminal_backend.h"

namespace pc::terminal {
namespace {

using namespace std::chrono_literals;

// How often tmux is asked where the pane is, when the picture goes through it.
constexpr auto kPaneWatchEvery = 200ms;

}  // namespace

void TerminalBackend::ChooseGraphics() {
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
    if (const std::string hint = terminal::PixelsHint(which, pane, replies.sixel, outer_kitty); mosaic && !hint.empty())
      lines += hint + end;
    [[maybe_unused]] const auto n = write(STDERR_FILENO, lines.data(), lines.size());
  }
  // The picture goes with the alternate screen, on every way out.
  const std::string leave = writer_->Leave();
  if (!leave.empty()) terminal::PrepareRestore(!linux_console_, leave);
}

}  // namespace pc::terminal

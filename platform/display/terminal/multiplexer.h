// A terminal multiplexer between the program and the terminal: which one,
// and, for tmux, what it tells of the pane and the terminal it runs in, and
// its passthrough, which hands sequences to that terminal as they are.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace pc::terminal {

enum class Multiplexer { kNone, kTmux, kScreen, kOther };

// From TMUX, STY and TERM; tmux only where TMUX says how to reach it.
Multiplexer WhichMultiplexer(const char* tmux, const char* sty, const char* term);

// `inner` as tmux hands it to the terminal it runs in: in one device control
// string "ESC P tmux; ... ESC \", with each ESC of `inner` doubled.
std::string TmuxPassthrough(std::string_view inner);
// The same, appended. In one string, however long: tmux writes what it has
// of other panes between two, which would end an image cut in parts. tmux
// drops a string longer than its input buffer (kTmuxLongestPassthrough)
// whole.
void AppendTmuxPassthrough(std::string_view inner, std::string* out);
inline constexpr std::size_t kTmuxLongestPassthrough = 1024 * 1024;

// What tmux tells of the pane the program runs in and of the client showing
// it: where the pane stands on the client's terminal, in cells (the top-left
// one is 0, 0; a status line at the top is above the window).
struct TmuxPane {
  int top = 0, left = 0, width = 0, height = 0;
  bool visible = false;      // its window is the current one of an attached session, not hidden by a zoom
  bool active = false;       // and the one that the terminal's input goes to
  bool passthrough = false;  // allow-passthrough
  std::string termname;      // #{client_termname}
  std::string features;      // #{client_termfeatures}
  friend bool operator==(const TmuxPane&, const TmuxPane&) = default;
};

// The format that TmuxPane is read from, and the reading of what tmux made
// of it (one line); nullopt for anything else.
extern const char kTmuxPaneFormat[];
std::optional<TmuxPane> ParseTmuxPane(std::string_view line);

// Runs `tmux display-message -p [-t pane] format` and returns its output
// without the line end; empty when not under tmux (tmux empty), or when tmux
// failed or did not answer within `timeout`.
std::string TmuxDisplay(const char* tmux, const char* pane, std::string_view format, std::chrono::milliseconds timeout);

// The pane as tmux tells it now: TmuxDisplay of kTmuxPaneFormat for TMUX_PANE.
std::optional<TmuxPane> AskTmuxPane(std::chrono::milliseconds timeout);

// Asks tmux about the pane again and again, a question at a time, without
// waiting for the answers: Poll starts the next question once `every` has
// passed since the last began, and returns the newest answer when one came.
class TmuxPaneWatch {
 public:
  explicit TmuxPaneWatch(std::chrono::milliseconds every) : every_(every) {}
  ~TmuxPaneWatch();
  TmuxPaneWatch(const TmuxPaneWatch&) = delete;
  TmuxPaneWatch& operator=(const TmuxPaneWatch&) = delete;
  std::optional<TmuxPane> Poll(std::chrono::steady_clock::time_point now);

 private:
  void Reap(bool kill_it);
  std::chrono::milliseconds every_;
  std::chrono::steady_clock::time_point started_{};
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string answer_;
};

// The line for --verbose that says, where a multiplexer left the picture a
// mosaic, how to get the terminal's pixels: for tmux, `pane` as it answered
// (nullopt: it did not), and whether the terminal it runs in answered with
// sixel or kitty graphics through the passthrough. tmux hands that
// terminal's answers to the active pane only: another is not asked. Empty
// outside a multiplexer, and where the pixels are shown.
std::string PixelsHint(Multiplexer which, const std::optional<TmuxPane>& pane, bool outer_sixel, bool outer_kitty);

// Has tmux draw the client's screen afresh: what a picture left over other
// panes or windows goes with it.
void TmuxRefreshClient();

}  // namespace pc::terminal

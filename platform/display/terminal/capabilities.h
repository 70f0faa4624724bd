// What the terminal can show, asked of it at start: primary device
// attributes (sixel), a kitty graphics query, the number of sixel colour
// registers and the largest sixel image, the size of a cell and of the text
// area in pixels; and the way of drawing that follows from the answers.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/base/display_options.h"
#include "platform/display/terminal/colour_mode.h"

namespace pc::terminal {

struct TerminalReplies {
  bool answered = false;  // the device attributes came: every other reply came before them
  bool sixel = false;
  bool kitty = false;
  int registers = 0;                      // sixel colour registers, 0 when not told
  int cell_width = 0, cell_height = 0;    // 0 when not told
  int area_width = 0, area_height = 0;    // the text area in pixels, 0 when not told
  int sixel_width = 0, sixel_height = 0;  // the largest sixel image, 0 when not told
};

// The questions, in one write. Terminals answer in order, and all of them
// answer the last (the device attributes).
std::string CapabilityQuery();

// Reads the answers out of what comes from the terminal; anything else there
// (keys typed meanwhile) is handed back as it came.
class ReplyReader {
 public:
  // Appends to *other the bytes that are not part of a reply.
  void Feed(std::string_view bytes, std::string* other);
  // No more is coming: a sequence cut short goes to *other.
  void Finish(std::string* other);
  bool done() const { return replies_.answered; }
  const TerminalReplies& replies() const { return replies_; }

 private:
  void Reply(std::string_view params, char final_byte);
  std::string pending_;
  TerminalReplies replies_;
};

// The longest wait for the answers.
inline constexpr std::chrono::milliseconds kQueryTimeout{400};

// Asks the terminal on `out` and reads its answers from `in` (raw) for at
// most `timeout`. Keys typed meanwhile go to *other. through_tmux: the
// questions go to the terminal that tmux runs in, through its passthrough
// (tmux hands that terminal's answers on as they come).
TerminalReplies QueryTerminal(int in, int out, std::chrono::milliseconds timeout, std::string* other,
                              bool through_tmux = false);

// How a frame is drawn, settled.
struct GraphicsChoice {
  TerminalGraphics mode = TerminalGraphics::kSextant;  // never kAuto
  ColourMode colours = ColourMode::k256;
  int registers = 256;
  int cell_width = 0, cell_height = 0;    // from the replies; 0 when not known
  int sixel_width = 0, sixel_height = 0;  // the largest sixel image; 0 when not known
  std::string reason;                     // why, in a few words
  std::string colour_reason;              // how the colours were settled, when told
};

// What to draw with: the mode asked for, or for `auto` the best the replies
// show; a mosaic under a multiplexer (which passes no pictures through) and
// half blocks on the Linux console (whose fonts have no quadrants). Of the
// mosaics, sextants only where the terminal draws them itself
// (draws_sextants), as common fonts have none; quadrants elsewhere. Sixel
// only from a terminal that told its largest image. `asked`: the terminal
// that answered, as the reason names it.
GraphicsChoice ChooseGraphics(TerminalGraphics requested, const TerminalReplies& replies, ColourMode colours,
                              bool multiplexer, bool linux_console, bool draws_sextants = false,
                              std::string_view asked = "the terminal");

// Whether the terminal is one known to draw the sextants itself rather than
// take them from a font (kitty), from TERM and kitty's KITTY_WINDOW_ID, which
// also reaches the programs inside a multiplexer started there.
bool DrawsSextants(const char* term, const char* kitty_window_id);

// Whether a terminal multiplexer stands between us and the terminal, from
// TMUX, STY and TERM.
bool UnderMultiplexer(const char* tmux, const char* sty, const char* term);

// The colours to draw the mosaic in, and how that was settled: none
// (monochrome) where NO_COLOR (no_color) is set and not empty, or TERM names
// a description without colours (ending in -mono or -m); 16 on the Linux
// console; 24-bit where COLORTERM says so (truecolor or 24bit) or, under
// tmux, where the terminal tmux draws on has RGB colour (tmux_features: its
// client's features, as "#{client_termfeatures}" gives them; empty when not
// known); else the 256 colours.
struct ColourDecision {
  ColourMode mode = ColourMode::k256;
  std::string reason;
};
ColourDecision DecideColours(const char* term, const char* colorterm, std::string_view tmux_features,
                             const char* no_color = nullptr);

// The features tmux knows of the terminal (its client) it draws this pane
// on, asked of tmux itself; empty when not under tmux or not told within
// `timeout`.
std::string TmuxClientFeatures(const char* tmux, std::chrono::milliseconds timeout);

// DecideColours from this process's environment: TERM, COLORTERM, NO_COLOR,
// and under tmux what its client has (not asked of the Linux console).
ColourDecision ColoursFromEnvironment(bool linux_console);

// One line for --verbose.
std::string Describe(const GraphicsChoice& choice);

}  // namespace pc::terminal

#include "platform/display/terminal/notice_line.h"

#include <algorithm>

namespace pc::terminal {
namespace {

// The surround's black, as the screen is cleared around the picture.
const char* SurroundColour(ColourMode colours) {
  switch (colours) {
    case ColourMode::kTrueColour: return "48;2;0;0;0";
    case ColourMode::k256: return "48;5;16";
    case ColourMode::k16: return "40";
    case ColourMode::kMono: break;
  }
  return "27";  // the terminal's own background
}

// Placed absolutely, the attributes reset after: every frame places its own
// output and sets its own colours from its start, so nothing needs keeping.
// No DECSC: some terminals keep the cursor that entering the alternate
// screen saved in DECSC's one slot, and leaving it would then put the
// cursor where the notice was.
void WriteRow(int row, ColourMode colours, std::string_view text, std::string* out) {
  *out += "\x1b[" + std::to_string(row + 1) + ";1H\x1b[0;" + SurroundColour(colours) + "m\x1b[2K";
  if (!text.empty()) {
    *out += "\x1b[0;7m ";
    *out += text;
    *out += ' ';
  }
  *out += "\x1b[0m";
}

}  // namespace

void NoticeLine::Show(std::string_view text, Clock::time_point now) {
  text_ = text;
  until_ = now + kShown;
}

void NoticeLine::Update(Clock::time_point now, std::optional<int> free_row, int columns, ColourMode colours,
                        bool cleared, std::string* out) {
  if (cleared) row_.reset();
  std::string want;
  if (free_row && now < until_ && columns > 2) {
    // Printable characters only, and short of the last column, so that
    // nothing wraps or scrolls the screen.
    const std::size_t room = static_cast<std::size_t>(columns) - 3;
    for (const char c : std::string_view(text_).substr(0, std::min(text_.size(), room))) {
      want += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
  }
  if (row_ && (row_ != free_row || want.empty())) {
    WriteRow(*row_, colours, "", out);
    row_.reset();
  }
  if (want.empty() || (row_ == free_row && want == shown_)) return;
  WriteRow(*free_row, colours, want, out);
  row_ = free_row;
  shown_ = want;
}

}  // namespace pc::terminal

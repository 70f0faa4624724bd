// The short notice of the host's controls ("paused", "screenshot saved:
// NAME") in the terminal's bottom row, for a moment, where the picture
// leaves that row free: written there, and wiped in the surround's colour
// once its time is over. It goes in the bytes sent to the terminal only, so
// no screenshot or recording has it; the cursor and its colours are saved
// before and put back after, so the picture's own output goes on as if the
// row had never been written. The row is on the alternate screen, which
// every way out leaves.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/display/terminal/colour_mode.h"

namespace pc::terminal {

class NoticeLine {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kShown{1200};

  // Replaces what is shown, from `now` on for kShown.
  void Show(std::string_view text, Clock::time_point now);

  // Appends to `out` what brings the terminal up to date: the text written
  // into `free_row` (nothing when the picture leaves no row), or the row
  // wiped once the text's time is over or the row moved. `cleared`: the
  // whole screen was cleared since the last call, the row with it. Appends
  // nothing when the terminal already shows what it should.
  void Update(Clock::time_point now, std::optional<int> free_row, int columns, ColourMode colours, bool cleared,
              std::string* out);

 private:
  std::string text_;
  Clock::time_point until_{};
  std::optional<int> row_;  // where the terminal shows `shown_`
  std::string shown_;
};

}  // namespace pc::terminal

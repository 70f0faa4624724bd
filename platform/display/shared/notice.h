// The short notice shown over the picture for a moment ("paused",
// "screenshot saved: NAME"): what it says and until when, handed from the
// program's thread to the display's, and the notice as pixels to lay over
// the scaled picture. It is drawn only on the way to the screen, never into
// the picture that screenshots and recordings are made of.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display/shared/argb_picture.h"

namespace pc::display {

class NoticeBoard {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kShown{1200};

  // Replaces whatever is shown, from `now` on for kShown.
  void Show(std::string_view text, Clock::time_point now);
  // The text while it is shown.
  std::optional<std::string> Current(Clock::time_point now) const;
  // How long it is still shown; nothing when nothing is.
  std::optional<Clock::duration> Left(Clock::time_point now) const;

 private:
  mutable std::mutex mu_;
  std::string text_;
  Clock::time_point until_{};
};

// The text in the console font, one 8 x 16 cell a character (the PC's
// characters, others as '?'), light on a half-dark ground with half a cell
// of margin all round.
struct NoticePicture {
  int width = 0, height = 0;
  std::vector<Argb> pixels;
};
inline constexpr Argb kNoticeForeground = 0xFFFFFFFFu;
inline constexpr Argb kNoticeBackground = 0xB0000000u;
NoticePicture DrawNotice(std::string_view text);

}  // namespace pc::display

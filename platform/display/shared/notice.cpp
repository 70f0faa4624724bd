/*
 * Keeps one notice text and its end time together behind a mutex, and draws such a text into a box
 * of ARGB pixels. The time comes in from the caller, so nothing here reads the clock.
 */
#include "platform/display/shared/notice.h"

#include "platform/display/shared/console_font.h"

namespace pc::display {

void NoticeBoard::Show(std::string_view text, Clock::time_point now) {
  std::lock_guard lock(mu_);
  text_ = text;
  until_ = now + kShown;
}

std::optional<std::string> NoticeBoard::Current(Clock::time_point now) const {
  std::lock_guard lock(mu_);
  // The end is exclusive: at now == until_ the notice is already gone, so Left never returns a
  // zero duration.
  if (text_.empty() || now >= until_) return std::nullopt;
  return text_;
}

std::optional<NoticeBoard::Clock::duration> NoticeBoard::Left(Clock::time_point now) const {
  std::lock_guard lock(mu_);
  if (text_.empty() || now >= until_) return std::nullopt;
  return until_ - now;
}

NoticePicture DrawNotice(std::string_view text) {
  constexpr int kCell = 8, kLines = 16, kMargin = 4;
  NoticePicture picture;
  // "Hi" gives 2 * 8 + 8 = 24 pixels across; an empty text still gives a bare box 8 wide and 24
  // high.
  picture.width = static_cast<int>(text.size()) * kCell + 2 * kMargin;
  picture.height = kLines + 2 * kMargin;
  picture.pixels.assign(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height),
                        kNoticeBackground);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const Glyph& glyph = kConsoleFont[c >= 0x20 && c < 0x7F ? c : '?'];
    for (int y = 0; y < kLines; ++y) {
      for (int x = 0; x < kCell; ++x) {
        // The top bit is the leftmost dot: x = 0 tests 80h, x = 7 tests 01h.
        if (!(glyph[static_cast<std::size_t>(y)] & (0x80 >> x))) continue;
        const int px = kMargin + static_cast<int>(i) * kCell + x, py = kMargin + y;
        picture.pixels[static_cast<std::size_t>(py) * static_cast<std::size_t>(picture.width) +
                       static_cast<std::size_t>(px)] = kNoticeForeground;
      }
    }
  }
  return picture;
}

}  // namespace pc::display

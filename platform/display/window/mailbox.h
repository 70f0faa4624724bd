// What the window's two threads hand each other, under one lock: from the
// program's thread the newest picture of the screen and the window's title,
// from the display thread the keys, the hot-key commands and a request to
// close. Nothing is queued on the way to the display: a picture not yet shown
// is replaced by the next.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/backend.h"
#include "platform/pc/machine.h"

namespace pc::window {

// What the display shows: a copy of the machine's screen.
struct Picture {
  bool graphics = false;
  Surface pixels{};
  Palette palette{};
  TextScreen text;
};

void Snapshot(const Machine& machine, Picture& out);

class Mailbox {
 public:
  // Key events waiting for the program's next look at the keyboard, at
  // most: beyond that, the ones that come are dropped, as a keyboard whose
  // buffer is full drops them, so that no backlog can build.
  static constexpr std::size_t kMaxPendingKeys = 1024;

  // --- The program's thread ---

  // A copy of the screen, in place of one that the display has not taken.
  void HandPicture(const Machine& machine);
  // False when the title is the one handed over last (nothing to show).
  bool HandTitle(const std::string& title);
  // Appends the keys that came, and counts all input so far as seen.
  void TakeKeys(std::vector<KeyEvent>* out);
  std::vector<HostCommand> TakeCommands();
  // Waits until input comes that was not seen (by TakeKeys or an earlier
  // wait), or the timeout passes; then counts it as seen.
  void WaitForInput(std::chrono::milliseconds timeout);
  bool close_requested() const { return close_requested_.load(); }

  // --- The display thread ---

  // Copies out the picture handed over since the last call; false if none.
  bool TakePicture(Picture* out);
  std::optional<std::string> TakeTitle();
  // Dropped once a close was requested, or while kMaxPendingKeys wait.
  void PostKey(const KeyEvent& key);
  void PostCommand(HostCommand command);
  // From now on the program stops at its next look at the keyboard; keys
  // not yet taken are dropped.
  void RequestClose();

 private:
  std::mutex mu_;
  std::condition_variable input_cv_;
  Picture pending_;
  bool pending_new_ = false;
  std::string title_;
  bool title_new_ = false;
  std::vector<KeyEvent> keys_;
  std::vector<HostCommand> commands_;
  // Counts the keys, commands and close requests as they come; the count
  // when the program's thread last took keys or waited.
  std::uint64_t input_count_ = 0;
  std::uint64_t input_seen_ = 0;
  std::atomic<bool> close_requested_{false};
};

}  // namespace pc::window

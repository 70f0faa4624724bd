/*
 * Passes data between two threads through slots guarded by one mutex. A new picture or title
 * overwrites the last, while keys and commands collect until taken. Posted input also raises a
 * counter, which the waiting side compares with the count it last saw, so input that came before
 * the wait still ends it.
 */
#include "platform/display/window/mailbox.h"

namespace pc::window {

void Snapshot(const Machine& machine, Picture& out) {
  out.graphics = machine.graphics();
  // Only the current mode's part is copied; the other keeps older content, so check graphics
  // before reading either.
  if (out.graphics) {
    out.pixels = machine.frame_buffer;
    out.palette = machine.palette();
  } else {
    out.text = machine.text;
  }
}

void Mailbox::HandPicture(const Machine& machine) {
  std::lock_guard lock(mu_);
  Snapshot(machine, pending_);
  pending_new_ = true;
}

bool Mailbox::HandTitle(const std::string& title) {
  std::lock_guard lock(mu_);
  // TakeTitle leaves title_ in place, so a repeat is caught even after the title was taken.
  if (title == title_) return false;
  title_ = title;
  title_new_ = true;
  return true;
}

void Mailbox::TakeKeys(std::vector<KeyEvent>* out) {
  std::lock_guard lock(mu_);
  out->insert(out->end(), keys_.begin(), keys_.end());
  keys_.clear();
  input_seen_ = input_count_;
}

std::vector<HostCommand> Mailbox::TakeCommands() {
  std::lock_guard lock(mu_);
  std::vector<HostCommand> taken;
  taken.swap(commands_);
  return taken;
}

void Mailbox::WaitForInput(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  input_cv_.wait_for(lock, timeout, [this] { return input_count_ != input_seen_; });
  input_seen_ = input_count_;
}

bool Mailbox::TakePicture(Picture* out) {
  std::lock_guard lock(mu_);
  if (!pending_new_) return false;
  *out = pending_;
  pending_new_ = false;
  return true;
}

std::optional<std::string> Mailbox::TakeTitle() {
  std::lock_guard lock(mu_);
  if (!title_new_) return std::nullopt;
  title_new_ = false;
  return title_;
}

void Mailbox::PostKey(const KeyEvent& key) {
  {
    std::lock_guard lock(mu_);
    // A dropped key leaves the count alone, so it ends no wait.
    if (close_requested_ || keys_.size() >= kMaxPendingKeys) return;
    keys_.push_back(key);
    ++input_count_;
  }
  input_cv_.notify_all();
}

void Mailbox::PostCommand(HostCommand command) {
  {
    std::lock_guard lock(mu_);
    commands_.push_back(command);
    // A hot key ends the host's wait, so it can act on it at once.
    ++input_count_;
  }
  input_cv_.notify_all();
}

void Mailbox::RequestClose() {
  {
    std::lock_guard lock(mu_);
    close_requested_ = true;
    keys_.clear();
    // Counted although the keys are gone: with 3 seen and 4 counted, a wait returns at once.
    ++input_count_;
  }
  input_cv_.notify_all();
}

}  // namespace pc::window

// The terminal backend's input: the keys and focus reports the terminal
// sends, read without waiting or waited for, and the notice in the bottom
// row that comes and goes meanwhile.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "platform/display/terminal/terminal_backend.h"

namespace pc::terminal {
namespace {

// The most input read in one call.
constexpr std::size_t kMostRead = 16384;

}  // namespace

void TerminalBackend::PumpInput(Machine& machine) {
  HandleNotes(machine);
  ReadInput();
  const auto now = Clock::now();
  if (decoder_.Waiting() && now - last_input_ >= decoder_.Wait()) decoder_.Flush();
  while (auto key = decoder_.Next()) Handle(*key, now, &events_);
  TakeFocus();
  relay_.Tick(now, &events_);
  for (const auto& e : events_) machine.Key(e);
  events_.clear();
  last_call_ = now;
}

void TerminalBackend::WaitForInput(const Machine& machine, std::chrono::milliseconds timeout) {
  const auto now = Clock::now();
  const auto since = last_call_;
  auto until = now + timeout;
  const auto due = [&](Clock::time_point t) {
    if (t > since) until = std::min(until, t);
  };
  if (decoder_.Waiting()) due(last_input_ + decoder_.Wait());
  if (auto d = relay_.Deadline()) due(*d);
  if (pace_until_) due(*pace_until_);
  const bool drawing = behind_ && machine.graphics() && !broken_ && !Paced();
  if (until > now) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    // Input is looked at only while none is read and waiting; a closed
    // terminal would wake every poll.
    pollfd fds[3] = {
        {input_closed_ ? -1 : in_, POLLIN, 0}, {g_wake[0], POLLIN, 0}, {drawing ? write_fd_ : -1, POLLOUT, 0}};
    if (poll(fds, 3, static_cast<int>(ms)) > 0) {
      if (fds[1].revents & POLLIN) {
        char drain[64];
        while (read(g_wake[0], drain, sizeof drain) > 0) {
        }
      }
      if (fds[0].revents) {
        ReadInput();
        // The host's keys act even while the program is held (paused);
        // the program's keys wait for its next poll.
        while (auto key = decoder_.Next()) Handle(*key, Clock::now(), &events_);
        TakeFocus();
      }
    }
  }
  last_call_ = Clock::now();
  HandleNotes(machine);
  if (behind_ && machine.graphics() && !Busy()) Draw(machine);
  // A paused program draws nothing: the notice comes and goes here.
  std::string notice;
  if (machine.graphics() && placement_ && !behind_) UpdateNotice(false, &notice);
  if (!notice.empty()) Send(notice);
}

void TerminalBackend::TakeFocus() {
  if (const auto focus = decoder_.TakeFocus()) {
    commands_.push_back(*focus ? HostCommand::kFocusGained : HostCommand::kFocusLost);
  }
}

void TerminalBackend::UpdateNotice(bool cleared, std::string* out) {
  notice_line_.Update(Clock::now(), writer_->FreeRow(*placement_), placement_->columns, writer_->choice().colours,
                      cleared, out);
}

void TerminalBackend::ReadInput() {
  char buf[4096];
  for (std::size_t read_now = 0; read_now < kMostRead;) {
    pollfd pfd{in_, POLLIN, 0};
    if (poll(&pfd, 1, 0) <= 0) return;
    if (!(pfd.revents & POLLIN)) {
      if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) input_closed_ = true;
      return;
    }
    const ssize_t n = read(in_, buf, sizeof buf);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
      // The terminal went away (a raw terminal gives no end of file).
      input_closed_ = true;
      return;
    }
    if (n < 0) return;
    read_now += static_cast<std::size_t>(n);
    std::string got(buf, static_cast<std::size_t>(n));
    if (writer_ && writer_->through_tmux()) TakeStatusReports(&got);
    decoder_.Feed(got);
    last_input_ = Clock::now();
  }
}

void TerminalBackend::Handle(const TerminalKey& key, Clock::time_point now, std::vector<KeyEvent>* events) {
  const bool ctrl_only = (key.modifiers & (terminal::kCtrl | terminal::kAlt)) == terminal::kCtrl;
  const bool press = key.action != TerminalKey::Action::kRelease;
  if (const terminal::HostKey hot = host_keys_.Route(key); hot.swallowed) {
    if (hot.command) commands_.push_back(*hot.command);
    return;
  }
  // Ctrl+Z stops the program as it does a command in the shell.
  if (ctrl_only && key.key == keys::kZ) {
    if (press) {
      relay_.ReleaseAll(events);
      raise(SIGTSTP);
    }
    return;
  }
  // Ctrl+C is a key for the program; but three in a row, with nothing else
  // typed between, stop it as an interrupt would.
  if (press && key.action == TerminalKey::Action::kPress) {
    if (ctrl_only && key.key == keys::kC) {
      if (++interrupts_ == 3) raise(SIGINT);
    } else if (!(key.key == keys::kLeftCtrl || key.key == keys::kRightCtrl)) {
      interrupts_ = 0;
    }
  }
  relay_.Key(key, now, events);
}

}  // namespace pc::terminal

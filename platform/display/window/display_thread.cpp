// The display thread: SDL's events, the pictures and titles that the
// program's thread hands over, and the text cursor's blink, each looked at
// in turn until the backend stops it.
#include <SDL.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "platform/display/window/window_backend.h"
#include "platform/display/window/x11_errors.h"

namespace pc {
namespace {

using namespace std::chrono_literals;

// The cursor of the text screen blinks on and off at this pace.
constexpr auto kCursorBlink = 267ms;

}  // namespace

void WindowBackend::DisplayThread(std::promise<std::string>& opened) {
  // Signals are for the program's thread, where the host turns them into
  // a flag it checks at its polls.
  sigset_t block;
  sigemptyset(&block);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaddset(&block, sig);
  pthread_sigmask(SIG_BLOCK, &block, nullptr);

  if (std::string error = Open(); !error.empty()) {
    if (lost_) {
      // As at the end of a run over a lost connection (below).
      opened.set_value(error);
      parked_ = true;
      for (;;) pause();
    }
    Close();
    ended_ = true;
    opened.set_value(error);
    return;
  }
  {
    std::lock_guard lock(sdl_mu_);
    x_fd_ = window::ConnectionFd(window_);
    sdl_up_ = true;
  }
  opened.set_value("");
  auto next_blink = Clock::now() + kCursorBlink;
  while (!stop_) {
    int timeout_ms = 250;
    if (!current_.graphics) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(next_blink - Clock::now()).count();
      timeout_ms = static_cast<int>(std::clamp<long long>(left, 0, 250));
    }
    if (const auto left = notices_.Left(Clock::now())) {
      timeout_ms = std::min(timeout_ms, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*left).count()));
    }
    SDL_Event e;
    if (lost_) {
      // Nothing comes from a lost connection, which would end every wait
      // at once; the program is about to stop.
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeout_ms, 20)));
    } else if (x_fd_ >= 0) {
      WaitOnConnection(timeout_ms);
      while (SDL_PollEvent(&e)) Handle(e);
    } else if (SDL_WaitEventTimeout(&e, timeout_ms)) {
      Handle(e);
      while (SDL_PollEvent(&e)) Handle(e);
    }
    if (mailbox_.TakePicture(&current_)) current_changed_ = true;
    if (const auto title = mailbox_.TakeTitle()) SDL_SetWindowTitle(window_, title->c_str());
    if (!current_.graphics && Clock::now() >= next_blink) {
      cursor_on_ = !cursor_on_;
      next_blink = Clock::now() + kCursorBlink;
      current_changed_ = true;
    }
    if (current_changed_ && text_texture_ && graphics_texture_) {
      Upload();
      current_changed_ = false;
      redraw_ = true;
    }
    if (auto notice = notices_.Current(Clock::now()); notice != notice_shown_) {
      notice_shown_ = std::move(notice);
      redraw_ = true;
    }
    if (redraw_ && !hidden_ && !lost_) {
      Draw();
      redraw_ = false;
    }
  }
  {
    std::lock_guard lock(sdl_mu_);
    sdl_up_ = false;
  }
  if (!lost_) {
    Close();
    ended_ = true;
    return;
  }
  // Over a lost connection SDL would wait for good for the answers to
  // taking the window down, which the server has done already. What SDL
  // holds for it stays to the end of the process, with this thread, whose
  // own data SDL would free only as it shuts down. The thread touches
  // nothing of the backend from here on, and the backend lets it go.
  parked_ = true;
  for (;;) pause();
}

// Until the X server sends events, the program's thread hands something
// over, or the timeout passes.
void WindowBackend::WaitOnConnection(int timeout_ms) {
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || window::EventsQueued(window_)) timeout_ms = 0;
  pollfd fds[2] = {{x_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  if (poll(fds, 2, timeout_ms) > 0 && (fds[1].revents & POLLIN)) {
    char drain[64];
    while (read(wake_[0], drain, sizeof drain) > 0) {
    }
  }
}

}  // namespace pc

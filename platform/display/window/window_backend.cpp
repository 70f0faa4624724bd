// The window backend on the program's thread: what the host calls. It hands
// pictures and the title over through the mailbox, wakes the display thread,
// and takes out the keys and commands that the display thread posted.
#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/display/backend_factories.h"
#include "platform/display/console_out.h"
#include "platform/display/window/window_backend.h"

namespace pc {
namespace {

using namespace std::chrono_literals;

// Whether the console lines that standard output takes are seen or kept: on
// a terminal, in a file, or through a pipe. From a desktop's menu they go to
// nowhere the user looks (/dev/null, a socket of the session's log).
bool LinesShownElsewhere() {
  if (isatty(STDOUT_FILENO)) return true;
  struct stat st {};
  if (fstat(STDOUT_FILENO, &st) != 0) return false;
  return S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode);
}

}  // namespace

WindowBackend::WindowBackend(const DisplayOptions& options, const ProgramInfo& info)
    : aspect_(options.aspect),
      scale_(options.scale),
      scale_given_(options.scale_given),
      fullscreen_(options.fullscreen),
      name_(info.name),
      hold_closing_screen_(!LinesShownElsewhere()) {}

WindowBackend::~WindowBackend() {
  Restore();
  for (int fd : wake_) {
    if (fd >= 0) close(fd);
  }
}

void WindowBackend::ModeSet(const Machine& machine) {
  fps_frames_ = 0;
  fps_since_ = Clock::now();
  fps_shown_ = -1;
  Hand(machine);
  UpdateTitle(-1);
}

ConsoleStatus WindowBackend::ConsoleLine(const Machine& machine, std::string_view line) {
  Hand(machine);
  return WriteConsoleLine(line);
}

void WindowBackend::Present(const Machine& machine) {
  Hand(machine);
  if (paused_) return;  // a frame stepped through: no rate
  ++fps_frames_;
  const auto now = Clock::now();
  const auto elapsed = now - fps_since_;
  if (elapsed >= 1s) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    UpdateTitle(static_cast<int>(std::lround(fps_frames_ / seconds)));
    fps_frames_ = 0;
    fps_since_ = now;
  }
}

// Every key event since the last look, in order, as the keyboard
// interrupt would have applied them: the BIOS queue gets every make code,
// port 60h shows the last byte. A press and release within one frame is
// missed by a program that reads the port, as on a PC.
void WindowBackend::PumpInput(Machine& machine) {
  mailbox_.TakeKeys(&taken_);
  for (const KeyEvent& e : taken_) machine.Key(e);
  taken_.clear();
}

// Ends early only for input that came since the last pump or wait: the
// host may wait again with keys, commands or a close request still
// pending (it pumps once a poll), and those must not end every wait at
// once and have it spin until its deadline.
void WindowBackend::WaitForInput(const Machine&, std::chrono::milliseconds timeout) { mailbox_.WaitForInput(timeout); }

bool WindowBackend::CloseRequested() const { return mailbox_.close_requested(); }

bool WindowBackend::HoldsClosingScreen() const { return hold_closing_screen_ && !mailbox_.close_requested() && !lost_; }

std::vector<HostCommand> WindowBackend::TakeCommands() { return mailbox_.TakeCommands(); }

void WindowBackend::SetStatus(std::string_view text, bool paused) {
  status_ = text;
  if (paused != paused_) {
    // A held program computes no frames: no rate while it is, and a new one
    // measured from the moment it goes on.
    paused_ = paused;
    fps_frames_ = 0;
    fps_since_ = Clock::now();
    fps_shown_ = -1;
  }
  UpdateTitle(fps_shown_);
}

void WindowBackend::ShowNotice(std::string_view text) {
  notices_.Show(text, Clock::now());
  Wake();
}

void WindowBackend::Restore() noexcept {
  if (thread_.joinable()) {
    stop_ = true;
    Wake();
    // After a lost connection the display thread ends its loop within one
    // short sleep and stays.
    while (!parked_ && !ended_) std::this_thread::sleep_for(1ms);
    if (parked_) {
      thread_.detach();
    } else {
      thread_.join();
    }
  }
  std::fflush(stdout);
}

void WindowBackend::Hand(const Machine& machine) {
  mailbox_.HandPicture(machine);
  Wake();
}

// fps < 0: no rate to show (text mode, or none measured yet).
void WindowBackend::UpdateTitle(int fps) {
  fps_shown_ = fps;
  std::string title(name_);
  if (fps >= 0) title += " - " + std::to_string(fps) + " fps";
  if (!status_.empty()) title += " - " + status_;
  if (mailbox_.HandTitle(title)) Wake();
}

// Ends the display thread's wait. On an X server through a pipe of our
// own, so that this thread never calls into SDL or X: a lost connection
// then cannot meet it here. Elsewhere the only call into SDL from this
// thread; it holds sdl_mu_ throughout, so the display thread cannot shut
// SDL down (and free the event queue) while an event is being pushed.
void WindowBackend::Wake() {
  std::lock_guard lock(sdl_mu_);
  if (!sdl_up_) return;
  if (x_fd_ >= 0) {
    const char b = 0;
    [[maybe_unused]] const auto n = write(wake_[1], &b, 1);  // a full pipe wakes as well
    return;
  }
  if (wake_event_ == static_cast<Uint32>(-1) || wake_pending_.exchange(true)) return;
  SDL_Event e{};
  e.type = wake_event_;
  // Not queued (a full queue): the next hand-over tries again, where a
  // flag left set would silence every wake-up from now on.
  if (SDL_PushEvent(&e) <= 0) wake_pending_ = false;
}

std::unique_ptr<Backend> MakeWindowBackend(const DisplayOptions& options, const ProgramInfo& info, std::string* error) {
  auto backend = std::make_unique<WindowBackend>(options, info);
  if (!backend->Start(error)) return nullptr;
  return backend;
}

}  // namespace pc

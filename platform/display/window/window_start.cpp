// Starting the window backend: the display thread is started, and the
// program's thread waits for its set-up, watching that the window it makes
// is not taken away meanwhile.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/display/window/window_backend.h"
#include "platform/display/window/x11_errors.h"

namespace pc {
namespace {

using namespace std::chrono_literals;

// How often the program's thread looks in on the window's set-up, and how long
// the set-up may still run once the window it makes is gone.
constexpr auto kOpeningPoll = 50ms;
constexpr auto kStuckAfterGone = 750ms;

extern "C" void EndBeforeFinalizers(int status, void*) {
  std::fflush(nullptr);
  _exit(status);
}

}  // namespace

bool WindowBackend::Start(std::string* error) {
  if (pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) {
    *error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  // Shared with the display thread, which may outlive this wait (below).
  auto opened = std::make_shared<std::promise<std::string>>();
  auto result = opened->get_future();
  window::WindowProbe probe;  // its connection open before the thread's
  thread_ = std::thread([this, opened] { DisplayThread(*opened); });
  if (!AwaitOpening(result, probe)) {
    // SDL waits, inside the set-up of the window, for the server's word
    // about a window that another client destroyed meanwhile: a word that
    // never comes. The window counts as closed, and the display thread is
    // left where it waits, to end with the process.
    thread_.detach();
    mailbox_.RequestClose();
    // The waiting thread holds the X library's lock of its connection, and
    // the GL library's finalizer at the process's exit would wait for it
    // forever: the process ends before the libraries' finalizers run,
    // with the status it ends with.
    on_exit(EndBeforeFinalizers, nullptr);
    return true;
  }
  *error = result.get();
  if (!error->empty()) {
    while (!parked_ && !ended_) std::this_thread::sleep_for(1ms);
    if (parked_) thread_.detach();
    else thread_.join();
    return false;
  }
  return true;
}

// Waits for the display thread's set-up; false when the window was
// destroyed and the set-up still waits well after.
bool WindowBackend::AwaitOpening(std::future<std::string>& result, window::WindowProbe& probe) {
  Clock::time_point gone_since{};
  unsigned long gone_id = 0;  // the window seen gone, since gone_since
  while (result.wait_for(kOpeningPoll) != std::future_status::ready) {
    const unsigned long id = x_window_.load();
    if (id == 0) continue;
    if (id != gone_id) {
      // A window that the renderer put in the place of the first is
      // looked at anew.
      gone_id = probe.Gone(id) ? id : 0;
      gone_since = Clock::now();
    } else if (Clock::now() - gone_since >= kStuckAfterGone) {
      return false;
    }
  }
  return true;
}

}  // namespace pc

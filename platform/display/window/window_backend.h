// The emulated screen in an SDL window.
//
// One thread of its own owns SDL: it opens the window, turns SDL's events
// into PC key events and hot-key commands, and shows the latest picture that
// the program's thread handed over. The program's thread only copies the
// machine's screen into a one-picture mailbox and takes the input out of a
// queue, so a slow display (one that waits for the vertical retrace) never
// holds up the program and never queues frames: it shows the newest complete
// frame each time it is free. What the threads share is the mailbox.
//
// The class is written in one file a job:
//   window_backend.cpp    the program thread's side: what the host calls;
//   window_start.cpp      starting the display thread and watching its set-up;
//   display_thread.cpp    the display thread and its loop;
//   window_open.cpp       opening the window and closing it again;
//   window_placement.cpp  fitting the window inside the window manager's frame;
//   window_events.cpp     SDL's events and the hot keys;
//   window_drawing.cpp    the canvas, the textures, their upload and the drawing.
#pragma once

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/base/display_options.h"
#include "platform/base/program_info.h"
#include "platform/display/backend.h"
#include "platform/display/shared/argb_picture.h"
#include "platform/display/shared/geometry.h"
#include "platform/display/shared/key_map.h"
#include "platform/display/shared/notice.h"
#include "platform/display/window/mailbox.h"

namespace pc {
namespace window {
class WindowProbe;
}

class WindowBackend final : public Backend {
 public:
  WindowBackend(const DisplayOptions& options, const ProgramInfo& info);
  ~WindowBackend() override;

  // Starts the display thread and waits for its window (window_start.cpp).
  bool Start(std::string* error);
  bool AwaitOpening(std::future<std::string>& result, window::WindowProbe& probe);

  void ModeSet(const Machine& machine) override;
  ConsoleStatus ConsoleLine(const Machine& machine, std::string_view line) override;
  void Present(const Machine& machine) override;
  void PumpInput(Machine& machine) override;
  void WaitForInput(const Machine&, std::chrono::milliseconds timeout) override;
  bool CloseRequested() const override;
  bool HoldsClosingScreen() const override;
  std::vector<HostCommand> TakeCommands() override;
  void SetStatus(std::string_view text, bool paused) override;
  void ShowNotice(std::string_view text) override;
  void Restore() noexcept override;

 private:
  using Clock = std::chrono::steady_clock;
  using Argb = display::Argb;
  using Picture = window::Picture;
  using Size = display::Size;

  // --- The program's thread (window_backend.cpp) ---
  void Hand(const Machine& machine);
  void UpdateTitle(int fps);
  void Wake();

  // --- The display thread ---
  // display_thread.cpp
  void DisplayThread(std::promise<std::string>& opened);
  void WaitOnConnection(int timeout_ms);
  // window_open.cpp
  std::string Open();
  std::string ClosedWhileOpening();
  void Close();
  // window_placement.cpp
  void FitFrame(Size usable, display::FittedWindow* fitted);
  void KeepMinimum(Size size);
  // window_events.cpp
  void Handle(const SDL_Event& e);
  void HotKey(display::HotKey hot);
  void RequestClose();
  static void ConnectionLost(void* context);
  // window_drawing.cpp
  void PlaceCanvas();
  SDL_Texture* MakeTexture(SDL_TextureAccess access, Size size, SDL_ScaleMode mode);
  void Upload();
  void Draw();
  SDL_Texture* Prescaled(SDL_Texture* source, Size source_size, Size target);
  void DrawNotice(const std::string& text, const Rect& out);

  // Set once at the start.
  const Aspect aspect_;
  const int scale_;
  const bool scale_given_;
  const bool fullscreen_;
  const std::string_view name_;
  const bool hold_closing_screen_;
  // Written before sdl_up_ is first set; none when SDL has no event type
  // left to give.
  Uint32 wake_event_ = static_cast<Uint32>(-1);

  // Shared between the threads.
  window::Mailbox mailbox_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> lost_{false};           // the connection to the display
  std::atomic<bool> parked_{false};         // the display thread is done, for good
  std::atomic<unsigned long> x_window_{0};  // the window's X number, once made
  std::atomic<bool> ended_{false};          // the display thread is done and ends
  std::atomic<bool> wake_pending_{false};
  // Whether SDL is running, so the program's thread may push an event.
  std::mutex sdl_mu_;
  bool sdl_up_ = false;
  int x_fd_ = -1;  // the X connection the display thread waits on; set with sdl_up_
  int wake_[2] = {-1, -1};
  std::thread thread_;

  // The program's thread only.
  std::vector<KeyEvent> taken_;  // kept for its storage
  Clock::time_point fps_since_ = Clock::now();
  std::uint64_t fps_frames_ = 0;
  int fps_shown_ = -1;
  bool paused_ = false;
  std::string status_;

  // The display thread only.
  bool video_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Window* canvas_ = nullptr;  // drawn into, inside window_ (x11_canvas.h); none: window_ is
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* graphics_texture_ = nullptr;
  SDL_Texture* text_texture_ = nullptr;
  SDL_Texture* prescaled_ = nullptr;
  Size prescaled_size_;
  bool prescale_supported_ = false;
  Size text_size_;
  std::vector<Argb> text_pixels_;
  Picture current_;
  bool current_changed_ = false;
  bool redraw_ = false;
  display::NoticeBoard notices_;
  std::optional<std::string> notice_shown_;  // the display thread's
  bool hidden_ = false;
  bool destroyed_ = false;  // by another client
  bool cursor_on_ = true;
  Palette palette_{};
  display::ArgbPalette colours_ = display::ToArgb(Palette{});
  display::KeyRouter router_;
};

}  // namespace pc

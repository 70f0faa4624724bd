// The emulated screen in an SDL window.
//
// One thread of its own owns SDL: it opens the window, turns SDL's events
// into PC key events and hot-key commands, and shows the latest picture that
// the program's thread handed over. The program's thread only copies the
// machine's screen into a one-picture mailbox and takes the input out of a
// queue, so a slow display (one that waits for the vertical retrace) never
// holds up the program and never queues frames: it shows the newest complete
// frame each time it is free. What the threads share is the mailbox.
#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend_factories.h"
#include "platform/console_out.h"
#include "platform/messages.h"
#include "platform/window/geometry.h"
#include "platform/window/key_map.h"
#include "platform/window/mailbox.h"
#include "platform/window/notice.h"
#include "platform/window/picture.h"
#include "platform/window/x11_errors.h"

namespace pc {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using window::Argb;
using window::Picture;
using window::Size;

// The cursor of the text screen blinks on and off at this pace.
constexpr auto kCursorBlink = 267ms;

// A window this close to the usable area's size waits (at most kFrameWait)
// to learn the size of the window manager's frame around it.
constexpr int kFrameAllowance = 64;
constexpr auto kFrameWait = 250ms;

class WindowBackend final : public Backend {
 public:
  WindowBackend(const HostOptions& options, const ProgramInfo& info)
      : aspect_(options.aspect),
        scale_(options.scale),
        scale_given_(options.scale_given),
        fullscreen_(options.fullscreen),
        name_(info.name) {}

  ~WindowBackend() override {
    Restore();
    for (int fd : wake_) {
      if (fd >= 0) close(fd);
    }
  }

  bool Start(std::string* error) {
    if (pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) {
      *error = std::string("cannot make a pipe: ") + std::strerror(errno);
      return false;
    }
    std::promise<std::string> opened;
    auto result = opened.get_future();
    thread_ = std::thread([this, &opened] { DisplayThread(opened); });
    *error = result.get();
    if (!error->empty()) {
      thread_.join();
      return false;
    }
    return true;
  }

  void ModeSet(const Machine& machine) override {
    fps_frames_ = 0;
    fps_since_ = Clock::now();
    fps_shown_ = -1;
    Hand(machine);
    UpdateTitle(-1);
  }

  ConsoleStatus ConsoleLine(const Machine& machine, std::string_view line) override {
    Hand(machine);
    return WriteConsoleLine(line);
  }

  void Present(const Machine& machine) override {
    Hand(machine);
    ++fps_frames_;
    const auto now = Clock::now();
    const auto elapsed = now - fps_since_;
    if (elapsed >= 1s) {
      const double seconds = std::chrono::duration<double>(elapsed).count();
      UpdateTitle(static_cast<int>(fps_frames_ / seconds + 0.5));
      fps_frames_ = 0;
      fps_since_ = now;
    }
  }

  // Every key event since the last look, in order, as the keyboard
  // interrupt would have applied them: the BIOS queue gets every make code,
  // port 60h shows the last byte. A press and release within one frame is
  // missed by a program that reads the port, as on a PC.
  void PumpInput(Machine& machine) override {
    mailbox_.TakeKeys(&taken_);
    for (const KeyEvent& e : taken_) machine.Key(e);
    taken_.clear();
  }

  // Ends early only for input that came since the last pump or wait: the
  // host may wait again with keys, commands or a close request still
  // pending (it pumps once a poll), and those must not end every wait at
  // once and have it spin until its deadline.
  void WaitForInput(const Machine&, std::chrono::milliseconds timeout) override { mailbox_.WaitForInput(timeout); }

  bool CloseRequested() const override { return mailbox_.close_requested(); }

  std::vector<HostCommand> TakeCommands() override { return mailbox_.TakeCommands(); }

  void SetStatus(std::string_view text) override {
    status_ = text;
    UpdateTitle(fps_shown_);
  }

  void ShowNotice(std::string_view text) override {
    notices_.Show(text, Clock::now());
    Wake();
  }

  void Restore() noexcept override {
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

 private:
  // --- The program's thread ---

  void Hand(const Machine& machine) {
    mailbox_.HandPicture(machine);
    Wake();
  }

  // fps < 0: no rate to show (text mode, or none measured yet).
  void UpdateTitle(int fps) {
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
  void Wake() {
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

  // --- The display thread ---

  void DisplayThread(std::promise<std::string>& opened) {
    // Signals are for the program's thread, where the host turns them into
    // a flag it checks at its polls.
    sigset_t block;
    sigemptyset(&block);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaddset(&block, sig);
    pthread_sigmask(SIG_BLOCK, &block, nullptr);

    if (std::string error = Open(); !error.empty()) {
      Close();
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
      if (current_changed_) {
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
  void WaitOnConnection(int timeout_ms) {
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || window::EventsQueued(window_)) timeout_ms = 0;
    pollfd fds[2] = {{x_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(fds, 2, timeout_ms) > 0 && (fds[1].revents & POLLIN)) {
      char drain[64];
      while (read(wake_[0], drain, sizeof drain) > 0) {
      }
    }
  }

  std::string Open() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A compositing desktop keeps compositing: it shows each frame whole.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return std::string("cannot open a window: ") + SDL_GetError();
    video_ = true;
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (driver == "dummy" || driver == "offscreen") return "cannot open a window: no display to show it on";
    wake_event_ = SDL_RegisterEvents(1);
    // Never larger than the screen's usable area (the desktop less its
    // panels), the shape kept.
    SDL_Rect bounds{};
    const Size usable = SDL_GetDisplayUsableBounds(0, &bounds) == 0 ? Size{bounds.w, bounds.h} : Size{};
    window::FittedWindow fitted = window::FitWindow(aspect_, scale_, usable);
    const Size size = fitted.size;
    // Hidden until the renderer is made: making one may destroy the window
    // and open another of the kind that the renderer draws in. Shown before
    // that, the first one flashes on the desktop, and whoever found it (a
    // pager, a tool that sends it keys or closes it) talks to a window that
    // is gone.
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    const std::string title(name_);
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, size.w, size.h, flags);
    if (!window_) return std::string("cannot open a window: ") + SDL_GetError();
    SDL_SetWindowMinimumSize(window_, 160, 100);
    if (fullscreen_) SDL_ShowCursor(SDL_DISABLE);
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) return std::string("cannot draw in the window: ") + SDL_GetError();
    window::TolerateVanishedWindows(window_);
    window::SurviveLostConnection(window_, &WindowBackend::ConnectionLost, this);
    window::WatchWindow(window_);
    prescale_supported_ = SDL_RenderTargetSupported(renderer_);
    graphics_texture_ = MakeTexture(SDL_TEXTUREACCESS_STREAMING, {kScreenWidth, kScreenHeight}, SDL_ScaleModeNearest);
    text_size_ = window::TextPixels(window::TextCellWidth(aspect_));
    text_texture_ = MakeTexture(SDL_TEXTUREACCESS_STREAMING, text_size_, SDL_ScaleModeNearest);
    if (!graphics_texture_ || !text_texture_) return std::string("cannot draw in the window: ") + SDL_GetError();
    text_pixels_.resize(static_cast<std::size_t>(text_size_.w) * static_cast<std::size_t>(text_size_.h));
    SDL_ShowWindow(window_);
    FitFrame(usable, &fitted);
    if (scale_given_ && fitted.scale != scale_) {
      const std::string at = fitted.scale > 0 ? "scale " + std::to_string(fitted.scale) + " (" : "(";
      ReportLine(name_, {"--scale ", std::to_string(scale_), " does not fit the screen: the window opens at ", at,
                         std::to_string(fitted.size.w), " x ", std::to_string(fitted.size.h), ")"});
    }
    // A blank text screen until the program writes.
    current_changed_ = true;
    return "";
  }

  // A window near the size of the usable area may not fit once the window
  // manager has put its frame (the title bar) around it: made smaller then,
  // so that the title bar stays on the screen. The frame is known once the
  // window is shown, soon after.
  void FitFrame(Size usable, window::FittedWindow* fitted) {
    if (usable.w <= 0 || (fitted->size.w + kFrameAllowance < usable.w && fitted->size.h + kFrameAllowance < usable.h)) {
      return;
    }
    int top = 0, left = 0, bottom = 0, right = 0;
    for (const auto end = Clock::now() + kFrameWait; Clock::now() < end;) {
      SDL_PumpEvents();
      if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0 && top + left + bottom + right > 0) {
        break;
      }
      SDL_Delay(10);
    }
    const window::FittedWindow inner =
        window::FitWindow(aspect_, fitted->scale > 0 ? fitted->scale : scale_,
                          {std::max(usable.w - left - right, 1), std::max(usable.h - top - bottom, 1)});
    if (inner.size == fitted->size) return;
    *fitted = inner;
    SDL_SetWindowSize(window_, inner.size.w, inner.size.h);
  }

  SDL_Texture* MakeTexture(SDL_TextureAccess access, Size size, SDL_ScaleMode mode) {
    SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, access, size.w, size.h);
    if (t) SDL_SetTextureScaleMode(t, mode);
    return t;
  }

  void Close() {
    for (SDL_Texture* t : {graphics_texture_, text_texture_, prescaled_}) {
      if (t) SDL_DestroyTexture(t);
    }
    graphics_texture_ = text_texture_ = prescaled_ = nullptr;
    if (renderer_) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    if (window_) {
      if (destroyed_) window::EndWaitsOnDestroyed(window_);
      SDL_DestroyWindow(window_);
    }
    window_ = nullptr;
    window::SettleErrors();
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    video_ = false;
  }

  void Handle(const SDL_Event& e) {
    if (e.type == wake_event_) {
      wake_pending_ = false;
      return;
    }
    switch (e.type) {
      case SDL_QUIT:
        RequestClose();
        break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            RequestClose();
            break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_SHOWN:
            redraw_ = true;
            break;
          default:
            break;
        }
        break;
      case SDL_SYSWMEVENT:
        if (window::DestroyedByOthers(e, window_)) {
          destroyed_ = true;
          RequestClose();
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const auto routed = router_.Route(e.key.keysym.scancode, e.type == SDL_KEYDOWN, e.key.repeat != 0,
                                          e.key.keysym.mod);
        if (routed.hot) HotKey(*routed.hot);
        if (routed.key) mailbox_.PostKey(*routed.key);
        break;
      }
      default:
        break;
    }
  }

  void HotKey(window::HotKey hot) {
    switch (hot) {
      case window::HotKey::kToggleFullscreen: {
        const bool now_full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) == 0;
        SDL_SetWindowFullscreen(window_, now_full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        SDL_ShowCursor(now_full ? SDL_DISABLE : SDL_ENABLE);
        redraw_ = true;
        break;
      }
      default:
        if (const auto command = window::HostCommandFor(hot)) mailbox_.PostCommand(*command);
        break;
    }
  }

  // From now on the program stops at its next look at the keyboard; the
  // window goes at once. A window that another client destroyed is gone
  // already: SDL, hiding it, would wait for good for the server's word that
  // it was unmapped (see window::EndWaitsOnDestroyed).
  void RequestClose() {
    mailbox_.RequestClose();
    if (!hidden_ && !lost_ && !destroyed_) SDL_HideWindow(window_);
    hidden_ = true;
  }

  // The connection to the display was lost: as a closed window, and said
  // once. On whichever thread met it, so only the mailbox is touched.
  static void ConnectionLost(void* context) {
    auto* self = static_cast<WindowBackend*>(context);
    if (!self->lost_.exchange(true)) ReportLine(self->name_, "the connection to the display was lost");
    self->mailbox_.RequestClose();
  }

  // The current picture into its texture.
  void Upload() {
    if (current_.graphics) {
      if (current_.palette != palette_) {
        palette_ = current_.palette;
        colours_ = window::ToArgb(palette_);
      }
      void* pixels = nullptr;
      int pitch = 0;
      if (SDL_LockTexture(graphics_texture_, nullptr, &pixels, &pitch) != 0) return;
      if (pitch > 0) {
        const auto row_bytes = static_cast<std::size_t>(pitch);
        window::DrawGraphics(current_.pixels, colours_,
                             {static_cast<std::byte*>(pixels), row_bytes * static_cast<std::size_t>(kScreenHeight)},
                             row_bytes);
      }
      SDL_UnlockTexture(graphics_texture_);
    } else {
      const window::Cursor cursor{current_.text.row, current_.text.column, cursor_on_};
      window::DrawText(current_.text, window::TextCellWidth(aspect_), cursor, text_pixels_);
      SDL_UpdateTexture(text_texture_, nullptr, text_pixels_.data(), text_size_.w * static_cast<int>(sizeof(Argb)));
    }
  }

  void Draw() {
    Size area;
    SDL_GetRendererOutputSize(renderer_, &area.w, &area.h);
    const Rect out = window::Letterbox(area, window::ScreenShape(aspect_));
    SDL_Texture* source = current_.graphics ? graphics_texture_ : text_texture_;
    const Size source_size = current_.graphics ? Size{kScreenWidth, kScreenHeight} : text_size_;

    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (out.width > 0 && out.height > 0) {
      const SDL_Rect dst{out.left, out.top, out.width, out.height};
      SDL_Texture* scaled = Prescaled(source, source_size, {out.width, out.height});
      SDL_RenderCopy(renderer_, scaled ? scaled : source, nullptr, &dst);
      if (notice_shown_) DrawNotice(*notice_shown_, out);
    }
    SDL_RenderPresent(renderer_);
  }

  // Over the picture on its way to the screen only: at its top left, in
  // whole pixels of the font about as large as the text screen's.
  void DrawNotice(const std::string& text, const Rect& out) {
    const window::NoticePicture notice = window::DrawNotice(text);
    SDL_Texture* texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                             notice.width, notice.height);
    if (!texture) return;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_UpdateTexture(texture, nullptr, notice.pixels.data(), notice.width * static_cast<int>(sizeof(Argb)));
    const int scale = std::max(1, out.height / 400);
    const SDL_Rect dst{out.left + 4 * scale, out.top + 4 * scale, notice.width * scale, notice.height * scale};
    SDL_RenderCopy(renderer_, texture, nullptr, &dst);
    SDL_DestroyTexture(texture);
  }

  // The source repeated a whole number of times each way, for the smoothed
  // last step; null when no prescaling is needed or possible.
  SDL_Texture* Prescaled(SDL_Texture* source, Size source_size, Size target) {
    const Size factor = window::Prescale(source_size, target);
    const Size size{source_size.w * factor.w, source_size.h * factor.h};
    const bool exact = size == target;
    if (!prescale_supported_ || (exact && factor == Size{1, 1})) return nullptr;
    if (!prescaled_ || prescaled_size_ != size) {
      if (prescaled_) SDL_DestroyTexture(prescaled_);
      prescaled_ = MakeTexture(SDL_TEXTUREACCESS_TARGET, size, SDL_ScaleModeLinear);
      prescaled_size_ = size;
      if (!prescaled_) return nullptr;
    }
    SDL_SetRenderTarget(renderer_, prescaled_);
    SDL_RenderCopy(renderer_, source, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    // A prescale that already has the target's size is shown as it is.
    SDL_SetTextureScaleMode(prescaled_, exact ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    return prescaled_;
  }

  // Set once at the start.
  const Aspect aspect_;
  const int scale_;
  const bool scale_given_;
  const bool fullscreen_;
  const std::string_view name_;
  // Written before sdl_up_ is first set; none when SDL has no event type
  // left to give.
  Uint32 wake_event_ = static_cast<Uint32>(-1);

  // Shared between the threads.
  window::Mailbox mailbox_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> lost_{false};  // the connection to the display
  std::atomic<bool> parked_{false};  // the display thread is done, for good
  std::atomic<bool> ended_{false};   // the display thread is done and ends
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
  std::string status_;

  // The display thread only.
  bool video_ = false;
  SDL_Window* window_ = nullptr;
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
  window::NoticeBoard notices_;
  std::optional<std::string> notice_shown_;  // the display thread's
  bool hidden_ = false;
  bool destroyed_ = false;  // by another client
  bool cursor_on_ = true;
  Palette palette_{};
  window::ArgbPalette colours_ = window::ToArgb(Palette{});
  window::KeyRouter router_;
};

}  // namespace

std::unique_ptr<Backend> MakeWindowBackend(const HostOptions& options, const ProgramInfo& info, std::string* error) {
  auto backend = std::make_unique<WindowBackend>(options, info);
  if (!backend->Start(error)) return nullptr;
  return backend;
}

}  // namespace pc

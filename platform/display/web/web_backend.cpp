// The emulated screen in a web page.
//
// The program runs on the page's one thread. Where a PC program would wait
// (a frame shown ahead of its time, a key awaited at a prompt) the backend
// suspends it (Asyncify) and hands control back to the browser, which draws,
// delivers key events, and resumes it at the next display refresh or key.
// The page's side of this (library_plasma.js and plasma.js) only draws and
// forwards events; which key is which and what is shown is decided here, with
// the window's key map and picture code.
#include <emscripten.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/capture/png_encoder.h"
#include "platform/display/backend_factories.h"
#include "platform/display/console_out.h"
#include "platform/display/shared/argb_picture.h"
#include "platform/display/shared/geometry.h"
#include "platform/display/shared/key_map.h"
#include "platform/display/web/key_codes.h"

// The page, in library_plasma.js.
extern "C" {
void plasma_page_start(const char* name);
void plasma_page_mode(int graphics);
void plasma_page_text(const std::uint32_t* cursor_on, const std::uint32_t* cursor_off, int width, int height);
int plasma_page_frame(std::uint32_t number, const std::uint8_t* pixels, const std::uint32_t* colours);
void plasma_page_wait_display();
void plasma_page_wait_input(int milliseconds);
void plasma_page_end();
void plasma_page_status(const char* text);
}

namespace pc {
namespace {

// Canvas pixels are bytes R, G, B, A in memory: 0xAABBGGRR read as a
// little-endian word, where the window's picture code makes 0xAARRGGBB.
std::uint32_t ToCanvas(display::Argb argb) {
  return (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFFu) | ((argb & 0xFFu) << 16);
}

class WebBackend;
WebBackend* g_backend = nullptr;
// The machine that the program runs on, from the host's first call on. It
// lives for the whole process, so the page still reads the closing lines
// once the program has ended.
const Machine* g_machine = nullptr;

// Key events that wait for the program's next poll; past this many, new ones
// are dropped, as by a full keyboard buffer.
constexpr std::size_t kMaxPendingKeys = 1024;

class WebBackend final : public Backend {
 public:
  WebBackend(const DisplayOptions& options, const ProgramInfo& info)
      : cell_width_(display::TextCellWidth(options.aspect)), numbers_(info.numbers) {
    const std::string name(info.name);
    // Before the page hears of the start, so that it can ask for the numbers.
    g_backend = this;
    plasma_page_start(name.c_str());
  }

  ~WebBackend() override {
    Restore();
    if (g_backend == this) g_backend = nullptr;
  }

  void ModeSet(const Machine& machine) override {
    g_machine = &machine;
    graphics_ = machine.graphics();
    frames_ = 0;
    palette_version_ = ~std::uint64_t{0};
    plasma_page_mode(graphics_ ? 1 : 0);
    if (!graphics_) ShowText(machine);
  }

  ConsoleStatus ConsoleLine(const Machine& machine, std::string_view line) override {
    g_machine = &machine;
    ShowText(machine);
    return WriteConsoleLine(line);
  }

  // The page shows the newest frame at each display refresh; the program
  // computes on until it is a frame ahead of its pace, then waits for one.
  void Present(const Machine& machine) override {
    if (machine.palette_version() != palette_version_) {
      palette_version_ = machine.palette_version();
      const display::ArgbPalette argb = display::ToArgb(machine.palette());
      for (std::size_t i = 0; i < argb.size(); ++i) colours_[i] = ToCanvas(argb[i]);
    }
    ++frames_;
    if (plasma_page_frame(frames_, machine.frame_buffer.data(), colours_.data()) != 0) plasma_page_wait_display();
  }

  void PumpInput(Machine& machine) override {
    g_machine = &machine;
    // Every event since the last poll, in order, as the keyboard delivered
    // them: the queue gets each make code and the port shows the last byte.
    for (const KeyEvent& e : pending_) machine.Key(e);
    pending_.clear();
    input_new_ = false;
  }

  // Returns at once for input that came since the last pump or wait, as the
  // window's wait does; otherwise the page resumes the program at the next
  // key or when the time is up.
  void WaitForInput(const Machine&, std::chrono::milliseconds timeout) override {
    if (!input_new_) plasma_page_wait_input(static_cast<int>(timeout.count()));
    input_new_ = false;
  }

  bool PacesFrames() const override { return true; }

  bool CloseRequested() const override { return close_requested_; }

  // The host's state: the page shows it by the numbers, as a window's title.
  void SetStatus(std::string_view text, bool /*paused*/) override {
    const std::string status(text);
    plasma_page_status(status.c_str());
  }

  void Restore() noexcept override {
    if (ended_) return;
    ended_ = true;
    std::fflush(stdout);
    plasma_page_end();
  }

  // --- Called by the page between the program's steps ---

  // What became of a key event, for the page: bit 0, the program took it
  // (the browser must not act on it); bits 1 to 3, the hot keys for full
  // screen, a screenshot and a recording; bits 4 to 9, pause, step, slower,
  // faster, the starting speed and restart. Unless the page holds the keyboard,
  // the browser's own shortcuts are left to the browser.
  int Key(std::string_view code, bool pressed, bool repeat, unsigned modifiers, bool browser_keeps_shortcuts) {
    const web::PageKey routed = keys_.Route(code, pressed, repeat, modifiers, browser_keeps_shortcuts);
    int result = routed.taken ? kTaken : 0;
    if (routed.key && !close_requested_ && pending_.size() < kMaxPendingKeys) {
      pending_.push_back(*routed.key);
      input_new_ = true;
    }
    if (routed.hot) {
      switch (*routed.hot) {
        case display::HotKey::kToggleFullscreen: result |= kFullscreen; break;
        case display::HotKey::kScreenshot: result |= kScreenshot; break;
        case display::HotKey::kToggleRecording: result |= kRecording; break;
        case display::HotKey::kTogglePause: result |= kPause; break;
        case display::HotKey::kStep: result |= kStep; break;
        case display::HotKey::kSlower: result |= kSlower; break;
        case display::HotKey::kFaster: result |= kFaster; break;
        case display::HotKey::kDefaultSpeed: result |= kDefaultSpeed; break;
        case display::HotKey::kRestart: result |= kRestart; break;
        case display::HotKey::kNextNumber: result |= Nudged(NumberKey::kNext); break;
        case display::HotKey::kNumberDown: result |= Nudged(NumberKey::kDown); break;
        case display::HotKey::kNumberUp: result |= Nudged(NumberKey::kUp); break;
      }
    }
    return result;
  }

  // From now on every keyboard poll sees Esc: the program runs to its end.
  void RequestClose() {
    close_requested_ = true;
    pending_.clear();
    input_new_ = true;
  }

  // The shape of the screen changed on the page: the text screen is drawn
  // again in the cells of that shape.
  void SetAspect(Aspect aspect) {
    cell_width_ = display::TextCellWidth(aspect);
    if (!graphics_ && g_machine) ShowText(*g_machine);
  }

  // The program's numbers, which the page changes between frames: each
  // change shows from the next frame on.
  Numbers* numbers() const { return numbers_; }
  // What the last of the numbers' hot keys did, for the page's notice.
  const std::string& number_notice() const { return number_notice_; }

  static constexpr int kTaken = 1, kFullscreen = 2, kScreenshot = 4, kRecording = 8;
  static constexpr int kPause = 16, kStep = 32, kSlower = 64, kFaster = 128, kDefaultSpeed = 256, kRestart = 512;
  static constexpr int kNumbers = 1024;  // a number picked or changed: the panel reads them again

 private:
  int Nudged(NumberKey key) {
    number_notice_ = numbers_ ? NudgeNumber(*numbers_, &picked_number_, key) : "this program has no numbers to change";
    return kNumbers;
  }

  void ShowText(const Machine& machine) {
    const display::Size size = display::TextPixels(cell_width_);
    const auto count = static_cast<std::size_t>(size.w) * static_cast<std::size_t>(size.h);
    text_on_.resize(count);
    text_off_.resize(count);
    const display::Cursor cursor{machine.text.row, machine.text.column, true};
    display::DrawText(machine.text, cell_width_, cursor, text_on_);
    display::DrawText(machine.text, cell_width_, {cursor.row, cursor.column, false}, text_off_);
    for (auto* pixels : {&text_on_, &text_off_}) {
      for (auto& p : *pixels) p = ToCanvas(p);
    }
    plasma_page_text(text_on_.data(), text_off_.data(), size.w, size.h);
  }

  int cell_width_;
  Numbers* numbers_;
  std::size_t picked_number_ = ~std::size_t{0};  // of the numbers' hot keys: none yet
  std::string number_notice_;
  bool graphics_ = false;
  bool ended_ = false;
  bool close_requested_ = false;
  bool input_new_ = false;
  std::uint32_t frames_ = 0;
  std::uint64_t palette_version_ = ~std::uint64_t{0};
  std::array<std::uint32_t, 256> colours_{};
  std::vector<display::Argb> text_on_, text_off_;
  std::vector<KeyEvent> pending_;
  web::PageKeys keys_;
};

std::vector<std::uint8_t> g_screenshot;

}  // namespace

std::unique_ptr<Backend> MakeWebBackend(const DisplayOptions& options, const ProgramInfo& info) {
  return std::make_unique<WebBackend>(options, info);
}

}  // namespace pc

// The page's calls into the program, made while it is suspended.
extern "C" {

EMSCRIPTEN_KEEPALIVE int plasma_web_key(const char* code, int pressed, int repeat, int modifiers,
                                        int browser_keeps_shortcuts) {
  if (!pc::g_backend) return 0;
  return pc::g_backend->Key(code, pressed != 0, repeat != 0, static_cast<unsigned>(modifiers),
                            browser_keeps_shortcuts != 0);
}

EMSCRIPTEN_KEEPALIVE void plasma_web_set_aspect(int square) {
  if (pc::g_backend) pc::g_backend->SetAspect(square != 0 ? pc::Aspect::kSquare : pc::Aspect::kCrt);
}

EMSCRIPTEN_KEEPALIVE void plasma_web_close() {
  if (pc::g_backend) pc::g_backend->RequestClose();
}

// The screen as an indexed PNG, in mode 13h; its size goes to *size (0 in
// text mode). The bytes stay until the next call.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* plasma_web_screenshot(int* size) {
  const pc::Machine* shown = pc::g_machine;
  if (!shown || !shown->graphics()) {
    *size = 0;
    return nullptr;
  }
  const pc::Machine& machine = *shown;
  pc::g_screenshot = pc::web::EncodeIndexedPng(machine.frame_buffer, machine.palette());
  *size = static_cast<int>(pc::g_screenshot.size());
  return pc::g_screenshot.data();
}

// The program's numbers, a line each: name, value, original, the value the
// run started from, least, greatest and meaning, separated by tabs; empty for
// a program without.
EMSCRIPTEN_KEEPALIVE const char* plasma_web_numbers() {
  static std::string lines;
  lines.clear();
  const pc::Numbers* numbers = pc::g_backend ? pc::g_backend->numbers() : nullptr;
  if (!numbers) return lines.c_str();
  for (std::size_t i = 0; i < numbers->list().size(); ++i) {
    const pc::Number& n = numbers->list()[i];
    for (const std::string& field : {std::string(n.name), std::to_string((*numbers)[i]), std::to_string(n.original),
                                     std::to_string(numbers->start(i)), std::to_string(n.min), std::to_string(n.max)}) {
      lines += field + "\t";
    }
    lines += std::string(n.meaning) + "\n";
  }
  return lines.c_str();
}

// Sets one number from the next frame on: "" when done, else the line that
// says why not (nothing changes then).
EMSCRIPTEN_KEEPALIVE const char* plasma_web_set_number(const char* name, int value) {
  static std::string error;
  error.clear();
  pc::Numbers* numbers = pc::g_backend ? pc::g_backend->numbers() : nullptr;
  if (!numbers) return "this program has no numbers to change";
  const std::size_t i = numbers->Find(name);
  if (i == numbers->list().size()) return "no such number";
  numbers->Set(i, value, &error);
  return error.c_str();
}

// What the last of the numbers' hot keys did.
EMSCRIPTEN_KEEPALIVE const char* plasma_web_number_notice() {
  return pc::g_backend ? pc::g_backend->number_notice().c_str() : "";
}

// Every number back at the program's own value.
EMSCRIPTEN_KEEPALIVE void plasma_web_original_numbers() {
  if (pc::Numbers* numbers = pc::g_backend ? pc::g_backend->numbers() : nullptr) numbers->ToOriginal();
}

// The text screen's 25 rows of 80 characters, one after the other.
EMSCRIPTEN_KEEPALIVE const char* plasma_web_text() {
  static std::string rows;
  rows.clear();
  const pc::Machine* shown = pc::g_machine;
  if (!shown) return rows.c_str();
  for (int r = 0; r < pc::TextScreen::kRows; ++r) rows += shown->text.Row(r);
  return rows.c_str();
}

}  // extern "C"

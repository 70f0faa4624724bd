// The host's command line: options that set up the emulated machine. The
// programs themselves read no arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/display_options.h"
#include "platform/capture/capture_format.h"
#include "platform/capture/capture_scale.h"
#include "platform/pc/hardware.h"
#include "platform/pc/keys.h"

namespace pc {

enum class Display { kAuto, kNone, kTerminal, kWindow };

struct HostOptions {
  Display display = Display::kAuto;
  // Keys typed before the program starts; unset means the backend's default.
  std::optional<std::vector<KeyEvent>> keys;
  // A stop key is typed once this many frames are complete.
  std::optional<std::uint64_t> frames;
  std::string screenshot;
  std::string record;
  // Where the hot keys' screenshots and recordings go; empty for the user's
  // pictures and videos folders.
  std::string capture_dir;
  // Held at the first frame until the pause key.
  bool paused = false;
  // Paused while the window, the terminal or the page has not the focus.
  bool pause_on_focus_loss = false;
  // Frames a second at the keyboard polls between frames; 0 for no pacing.
  std::optional<int> fps;
  int scale = 3;
  bool scale_given = false;  // --scale was on the command line
  Aspect aspect = Aspect::kCrt;
  bool fullscreen = false;
  // Screenshots and recordings: the exact 320 x 200, or 4:3 by whole pixels.
  CaptureAspect capture_aspect = CaptureAspect::kExact;
  // The format of the recordings the hot key starts; unset: WebP, or GIF in a
  // build without it.
  std::optional<CaptureFormat> record_format = std::nullopt;
  TerminalGraphics terminal_graphics = TerminalGraphics::kAuto;
  // The terminal display says on standard error how it draws.
  bool verbose = false;
  // As a screensaver: drawn into an X window that another program made
  // (--window-id, XSCREENSAVER_WINDOW), or into the root window (--root).
  std::optional<std::uint64_t> window_id;
  bool root = false;
  // --set NAME=VALUE, in order: the program's numbers, checked against its
  // list once the program is known.
  std::vector<std::string> settings;
  bool list_numbers = false;  // --numbers
  bool help = false;
  bool version = false;
};

inline constexpr int kDefaultFps = kGraphicsRefreshRate;
inline constexpr int kMaxFps = 10000;
inline constexpr int kMaxScale = 16;

// Parses the arguments after the program name. On failure returns nothing and
// sets *error to one line that names the problem.
std::optional<HostOptions> ParseOptions(std::span<const std::string_view> args, std::string* error);

// An X window's number: decimal, or hexadecimal after 0x.
std::optional<std::uint64_t> ParseWindowId(std::string_view text);

// The window that xscreensaver names in XSCREENSAVER_WINDOW (`variable`, null
// when unset), drawn into when the command line names none and chooses no
// display. Returns false with *error set when the variable is no window number.
bool TakeScreensaverWindow(HostOptions* options, const char* variable, std::string* error);

// Whether the program draws into another program's window.
inline bool IntoOtherWindow(const HostOptions& options) { return options.window_id || options.root; }

// How a program's animation is stopped, for the keys its help lists.
enum class StopKey { kAnyKey, kEsc };

std::string HelpText(std::string_view program, std::string_view summary, StopKey stop = StopKey::kAnyKey);

// The first line of --version: the program, the project and its version.
std::string VersionLine(std::string_view program);

}  // namespace pc

// What the command line asks of a display: the shape of its pixels, its size
// and how the terminal draws. The host reads them from the options; the
// displays, the pictures they share and the captures see only these.
#pragma once

#include <cstdint>
#include <optional>

namespace pc {

enum class Aspect { kCrt, kSquare };
// How the terminal display draws mode 13h: asked of the terminal, its own
// pixels (kitty graphics, sixel), or a mosaic of block characters.
enum class TerminalGraphics { kAuto, kKitty, kSixel, kSextant, kQuadrant, kHalf };

struct DisplayOptions {
  Aspect aspect = Aspect::kCrt;
  int scale = 3;
  bool scale_given = false;  // --scale was on the command line
  bool fullscreen = false;
  TerminalGraphics terminal_graphics = TerminalGraphics::kAuto;
  // The terminal display says on standard error how it draws.
  bool verbose = false;
  // Draw into another program's X window (a screensaver's), or into the
  // root window.
  std::optional<std::uint64_t> window_id;
  bool root = false;
  // The display reports losing and getting back the focus (the terminal asks
  // for focus reports only then).
  bool pause_on_focus_loss = false;
};

}  // namespace pc

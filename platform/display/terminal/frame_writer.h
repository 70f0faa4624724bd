// One frame of mode 13h as the bytes for the terminal, in the way chosen for
// it: kitty graphics, sixel, or a mosaic of block characters.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/display/terminal/capabilities.h"
#include "platform/display/terminal/kitty.h"
#include "platform/display/terminal/mosaic.h"
#include "platform/display/terminal/pixel_box.h"
#include "platform/display/terminal/sixel.h"

namespace pc::terminal {

// The terminal's size in cells and, where it tells, in pixels (else 0).
struct TerminalSize;
// The size the terminal on `fd` tells, cut to what a screen can be; 80 x 24
// when it tells none.
TerminalSize SizeOf(int fd);

struct TerminalSize {
  int columns = 0, rows = 0;
  int width_pixels = 0, height_pixels = 0;
  friend constexpr bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

// A cell of this many pixels is assumed when the terminal tells none.
inline constexpr int kGuessCellWidth = 10, kGuessCellHeight = 20;

class FrameWriter {
 public:
  FrameWriter(const GraphicsChoice& choice, Aspect aspect);
  const GraphicsChoice& choice() const { return choice_; }
  bool pixels() const;  // kitty or sixel

  // A screen of a new size, or one that no longer shows what was written:
  // appends what clears it, and the next Draw draws everything.
  void Reset(const TerminalSize& size, std::string* out);
  // Appends the bytes that draw the frame (a mosaic: only the cells that
  // changed).
  void Draw(std::span<const std::uint8_t> frame, std::span<const Rgb> palette, std::string* out);

  // What takes the picture off the terminal for good (kitty: the image and
  // its data; sixel through tmux: the cells it stood on, erased in the
  // terminal tmux runs in), to send before leaving the screen it is on.
  std::string Leave() const;

  // Where a pixel picture stands for this size.
  PixelBox Box(const TerminalSize& size) const;

  // The terminal's last row when the picture leaves it free at this size,
  // else nothing.
  std::optional<int> FreeRow(const TerminalSize& size) const;

  // A sixel picture drawn by the terminal that tmux runs in, through tmux's
  // passthrough: placed there with the pane's top-left cell at row `top`,
  // column `left` (0-based), the cursor there kept where tmux left it.
  // nullopt: drawn on our own terminal, as by default.
  struct Offset {
    int top = 0, left = 0;
    friend constexpr bool operator==(const Offset&, const Offset&) = default;
  };
  void ThroughTmux(std::optional<Offset> pane) { tmux_pane_ = pane; }
  bool through_tmux() const { return tmux_pane_.has_value(); }

 private:
  void CellShape(const TerminalSize& size, int* width, int* height) const;

  GraphicsChoice choice_;
  Aspect aspect_;
  TerminalSize size_;
  PixelBox box_;
  std::optional<MosaicFitter> fitter_;
  std::optional<MosaicEncoder> mosaic_;
  std::vector<MosaicCell> cells_;
  SixelEncoder sixel_;
  KittyEncoder kitty_;
  std::optional<Offset> tmux_pane_;
  std::string inner_;  // what goes through the passthrough
};

}  // namespace pc::terminal

#include "platform/display/terminal/frame_writer.h"

#include <sys/ioctl.h>

#include "platform/display/terminal/multiplexer.h"
#include "platform/display/terminal/screen_bounds.h"

namespace pc::terminal {

namespace {

MosaicPattern PatternOf(TerminalGraphics mode) {
  switch (mode) {
    case TerminalGraphics::kQuadrant: return MosaicPattern::kQuadrant;
    case TerminalGraphics::kHalf: return MosaicPattern::kHalf;
    default: return MosaicPattern::kSextant;
  }
}

void MoveTo(int row, int column, std::string* out) {
  *out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

}  // namespace

FrameWriter::FrameWriter(const GraphicsChoice& choice, Aspect aspect) : choice_(choice), aspect_(aspect) {}

bool FrameWriter::pixels() const {
  return choice_.mode == TerminalGraphics::kKitty || choice_.mode == TerminalGraphics::kSixel;
}

PixelBox FrameWriter::Box(const TerminalSize& size) const {
  int cell_width = kGuessCellWidth, cell_height = kGuessCellHeight;
  if (size.width_pixels > 0 && size.height_pixels > 0 && size.columns > 0 && size.rows > 0) {
    cell_width = size.width_pixels / size.columns;
    cell_height = size.height_pixels / size.rows;
  } else if (choice_.cell_width > 0 && choice_.cell_height > 0) {
    cell_width = choice_.cell_width;
    cell_height = choice_.cell_height;
  }
  cell_width = Bounded(cell_width, kMostCellPixels);
  cell_height = Bounded(cell_height, kMostCellPixels);
  // A sixel image that reaches the last row would scroll the screen: that
  // row stays free. A kitty image leaves the cursor where it is.
  const int spare = choice_.mode == TerminalGraphics::kSixel ? 1 : 0;
  // A sixel image larger than the terminal's largest is dropped whole.
  // No picture is larger than what it can show of the frame.
  const auto most = [](int told) { return told > 0 ? std::min(told, kMostPicturePixels) : kMostPicturePixels; };
  if (choice_.mode == TerminalGraphics::kSixel) {
    return FitPixels(size.columns, size.rows, cell_width, cell_height, aspect_, spare, most(choice_.sixel_width),
                     most(choice_.sixel_height));
  }
  return FitPixels(size.columns, size.rows, cell_width, cell_height, aspect_, spare, kMostPicturePixels,
                   kMostPicturePixels);
}

// The cell's shape: from the terminal's size in pixels, else from its reply.
void FrameWriter::CellShape(const TerminalSize& size, int* width, int* height) const {
  *width = 1;
  *height = 2;
  if (size.width_pixels > 0 && size.height_pixels > 0 && size.columns > 0 && size.rows > 0) {
    *width = size.width_pixels / size.columns;
    *height = size.height_pixels / size.rows;
  } else if (choice_.cell_width > 0 && choice_.cell_height > 0) {
    *width = choice_.cell_width;
    *height = choice_.cell_height;
  }
  if (*width <= 0 || *height <= 0) *width = 1, *height = 2;
  *width = std::min(*width, kMostCellPixels);
  *height = std::min(*height, kMostCellPixels);
}

void FrameWriter::Reset(const TerminalSize& size, std::string* out) {
  size_ = size;
  if (choice_.mode == TerminalGraphics::kKitty) *out += KittyDelete();
  // The surround is the monitor's black, whatever the terminal's own
  // background: the clear takes the colour set.
  *out += "\x1b[0;";
  switch (choice_.colours) {
    case ColourMode::kTrueColour: *out += "48;2;0;0;0"; break;
    case ColourMode::k256: *out += "48;5;16"; break;
    case ColourMode::k16: *out += "40"; break;
    case ColourMode::kMono: *out += "27"; break;  // the terminal's own background
  }
  *out += "m\x1b[2J\x1b[0m";
  if (pixels()) {
    box_ = Box(size);
    return;
  }
  int cell_width = 0, cell_height = 0;
  CellShape(size, &cell_width, &cell_height);
  const Placement placement = FitPicture(size.columns, size.rows, aspect_, cell_width, cell_height);
  const MosaicPattern pattern = PatternOf(choice_.mode);
  fitter_.emplace(pattern, choice_.colours, placement);
  if (!mosaic_) mosaic_.emplace(pattern, choice_.colours);
  mosaic_->Reset(placement);
  cells_.assign(static_cast<std::size_t>(placement.width) * static_cast<std::size_t>(placement.height / 2),
                MosaicCell{});
}

void FrameWriter::Draw(std::span<const std::uint8_t> frame, std::span<const Rgb> palette, std::string* out) {
  switch (choice_.mode) {
    case TerminalGraphics::kKitty:
      if (box_.columns <= 0) return;
      MoveTo(box_.top, box_.left, out);
      kitty_.Encode(frame, palette, box_.columns, box_.rows, out);
      return;
    case TerminalGraphics::kSixel:
      if (box_.width <= 0) return;
      if (tmux_pane_) {
        // The pane's cells are blank to tmux: a redraw of them (a clear, a
        // window shown again) takes the picture away, and the next frame
        // draws it anew.
        inner_ =
            "\x1b"
            "7";
        MoveTo(tmux_pane_->top + box_.top, tmux_pane_->left + box_.left, &inner_);
        sixel_.Encode(frame, palette, box_.width, box_.height, choice_.registers, &inner_);
        inner_ +=
            "\x1b"
            "8";
        AppendTmuxPassthrough(inner_, out);
        return;
      }
      MoveTo(box_.top, box_.left, out);
      sixel_.Encode(frame, palette, box_.width, box_.height, choice_.registers, out);
      return;
    default:
      if (!fitter_) return;
      fitter_->Fit(frame, palette, cells_);
      mosaic_->Encode(cells_, out);
      return;
  }
}

std::string FrameWriter::Leave() const {
  if (choice_.mode == TerminalGraphics::kKitty) return KittyDelete();
  if (choice_.mode != TerminalGraphics::kSixel || !tmux_pane_ || box_.rows <= 0) return "";
  // tmux redraws the pane as it leaves the alternate screen, which in xterm
  // takes the picture away too; its cells are erased in the outer terminal
  // as well (ECH, which takes sixel pixels with it), a row at a time, for a
  // way out after which tmux has nothing more to draw there.
  std::string inner =
      "\x1b"
      "7";
  MoveTo(tmux_pane_->top + box_.top, tmux_pane_->left + box_.left, &inner);
  const std::string row = "\x1b[" + std::to_string(box_.columns) + "X";
  for (int r = 0; r < box_.rows; ++r) inner += (r ? "\x1b[B" : "") + row;
  inner +=
      "\x1b"
      "8";
  return TmuxPassthrough(inner);
}

std::optional<int> FrameWriter::FreeRow(const TerminalSize& size) const {
  int below = 0;  // the first row below the picture
  if (pixels()) {
    const PixelBox box = Box(size);
    below = box.top + box.rows;
  } else {
    int cell_width = 0, cell_height = 0;
    CellShape(size, &cell_width, &cell_height);
    const Placement placement = FitPicture(size.columns, size.rows, aspect_, cell_width, cell_height);
    below = placement.top + placement.height / 2;
  }
  if (size.rows <= 0 || below > size.rows - 1) return std::nullopt;
  return size.rows - 1;
}

TerminalSize SizeOf(int fd) {
  winsize ws{};
  TerminalSize size{80, 24, 0, 0};
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    // No larger than a screen can be, whatever the terminal says.
    size = {Bounded(ws.ws_col, kMostColumns), Bounded(ws.ws_row, kMostRows), Bounded(ws.ws_xpixel, kMostScreenPixels),
            Bounded(ws.ws_ypixel, kMostScreenPixels)};
  }
  return size;
}

}  // namespace pc::terminal

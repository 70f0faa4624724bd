// Turning the mode-13h picture into terminal cells: where it goes on the
// terminal, how it is scaled, and the bytes that draw it.
//
// Every cell shows two pixels, one above the other, with the upper half block:
// its foreground is the upper pixel and its background the lower one.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/base/display_options.h"
#include "platform/pc/surface.h"

namespace pc::terminal {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

// The palette as 8-bit colours.
std::vector<Rgb> PaletteColours(const Palette& palette);

// Where the picture stands: `width` x `height` pixels (two pixel rows to a
// cell row), its top-left cell at column `left`, row `top` (0-based).
struct Placement {
  int columns = 0, rows = 0;  // the terminal
  int left = 0, top = 0;
  int width = 0, height = 0;
  friend constexpr bool operator==(const Placement&, const Placement&) = default;
};

// The largest picture of the aspect's shape (4:3 for a CRT, 8:5 for square
// pixels) that fits the terminal, centred, for cells of cell_width x
// cell_height (any unit; by default twice as tall as wide).
Placement FitPicture(int columns, int rows, Aspect aspect, int cell_width = 1, int cell_height = 2);

// Scales an image by area averaging: every output pixel is the mean of the
// source area it covers, each source pixel weighed by the part of it inside.
class Resampler {
 public:
  Resampler(int source_width, int source_height, int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  void Run(std::span<const Rgb> source, std::span<Rgb> out);
  // The same from palette indices.
  void Run(std::span<const std::uint8_t> indices, std::span<const Rgb> palette, std::span<Rgb> out);

 private:
  // The source pixels that one output pixel covers, and their weights (in
  // 1/256ths, summing to 256) from weights[offset] on.
  struct Tap {
    int first = 0;
    int count = 0;
    int offset = 0;
  };
  struct Axis {
    std::vector<Tap> taps;
    std::vector<std::uint32_t> weights;
  };
  static Axis MakeAxis(int source, int out);
  void Vertical(std::span<Rgb> out);

  int source_width_, source_height_, width_, height_;
  Axis columns_, rows_;
  std::vector<std::uint32_t> row_sums_;  // source rows scaled across: 3 per output column
  std::vector<std::uint32_t> row_acc_;   // one output row being summed, the same layout
};

enum class ColourMode { kTrueColour, k256, k16 };

// The colour mode for a terminal, from its TERM and COLORTERM.
ColourMode ColourModeFor(const char* term, const char* colorterm);

// The colour of the 256-colour palette (cube and grey ramp, 16..255) nearest
// to c, and of the 16 basic colours (VGA shades, ANSI order; to the nearest
// step of 8 in each component).
std::uint8_t Nearest256(Rgb c);
std::uint8_t Nearest16(Rgb c);
Rgb Basic16(int index);

// Writes pictures as cells, each time only the cells that differ from the
// picture it wrote before.
class CellEncoder {
 public:
  explicit CellEncoder(ColourMode mode) : mode_(mode) {}
  ColourMode mode() const { return mode_; }
  // A new placement, or a screen that no longer shows what was written: the
  // next Encode writes every cell.
  void Reset(const Placement& placement);
  // Appends the bytes that draw `pixels` (placement width x height) to *out.
  // Returns the number of cells written.
  int Encode(std::span<const Rgb> pixels, std::string* out);

 private:
  std::uint64_t CellCode(Rgb top, Rgb bottom) const;

  ColourMode mode_;
  Placement placement_;
  std::vector<std::uint64_t> shown_;  // per cell; kUnknown where not known
  std::vector<char> buffer_;
};

}  // namespace pc::terminal

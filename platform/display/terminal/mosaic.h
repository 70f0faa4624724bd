// The mode-13h picture as a mosaic of block characters: every cell shows two
// colours in a pattern of 2 x 3 (sextants), 2 x 2 (quadrants) or 1 x 2 (half
// blocks) parts. The two colours and the pattern are those that fit the
// pixels under the cell best: the colours are two of the frame's own colours
// found there, never a mix of them, so the narrow bands of a plasma keep
// their colours at any terminal size.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/display/terminal/colour_mode.h"
#include "platform/display/terminal/placement.h"
#include "platform/display/terminal/resampler.h"
#include "platform/display/terminal/rgb.h"

namespace pc::terminal {

enum class MosaicPattern { kSextant, kQuadrant, kHalf };

// Parts of a cell across and down.
int PartsAcross(MosaicPattern pattern);
int PartsDown(MosaicPattern pattern);

// One fitted cell: the parts whose bit is set (bit 0 the top-left part, then
// left to right and down) show `fg`, the others `bg`. A sextant or quadrant
// cell of one colour has no bit set; a half-block cell is always the upper
// half (or, with 16 colours, the lower one).
struct MosaicCell {
  Rgb fg, bg;
  std::uint8_t bits = 0;
  friend constexpr bool operator==(const MosaicCell&, const MosaicCell&) = default;
};

// The character that shows `bits` of a pattern in the foreground colour.
char32_t MosaicGlyph(MosaicPattern pattern, std::uint8_t bits);

// The colour a terminal in `mode` shows for c (c itself in true colour).
Rgb ShownColour(ColourMode mode, Rgb c);

// Fits cells to frames for one placement and one colour mode.
class MosaicFitter {
 public:
  // At most this many of the commonest colours under a cell are tried.
  static constexpr int kCandidates = 8;

  MosaicFitter(MosaicPattern pattern, ColourMode mode, const Placement& placement);
  MosaicPattern pattern() const { return pattern_; }
  int columns() const { return columns_; }
  int rows() const { return rows_; }

  // Fits every cell (row by row) to the 320 x 200 frame in `palette`.
  void Fit(std::span<const std::uint8_t> frame, std::span<const Rgb> palette, std::span<MosaicCell> cells);

 private:
  MosaicPattern pattern_;
  ColourMode mode_;
  int columns_, rows_;
  Resampler parts_;  // the frame averaged over every part of every cell
  std::vector<Rgb> part_means_;
  std::vector<int> first_x_, last_x_;  // the source pixels under each cell column, last one exclusive
  std::vector<int> first_y_, last_y_;
  std::vector<Rgb> shown_;  // the palette as the terminal shows it
};

// Writes fitted cells to the terminal, each time only the cells that differ
// from what it wrote before.
class MosaicEncoder {
 public:
  MosaicEncoder(MosaicPattern pattern, ColourMode mode) : pattern_(pattern), mode_(mode) {}
  // A new placement, or a screen that no longer shows what was written.
  void Reset(const Placement& placement);
  // Appends the bytes that draw `cells` (placement width x height / 2).
  // Returns the number of cells written.
  int Encode(std::span<const MosaicCell> cells, std::string* out);

 private:
  MosaicPattern pattern_;
  ColourMode mode_;
  Placement placement_;
  std::vector<std::uint64_t> shown_;
  std::vector<char> buffer_;
};

}  // namespace pc::terminal

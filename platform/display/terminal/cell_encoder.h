// The picture as half blocks: every cell shows two pixels, one above the
// other, with the upper half block: its foreground is the upper pixel and
// its background the lower one.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/display/terminal/colour_mode.h"
#include "platform/display/terminal/placement.h"
#include "platform/display/terminal/rgb.h"

namespace pc::terminal {

// Writes pictures as cells, each time only the cells that differ from the
// picture it wrote before.
class CellEncoder {
 public:
  // Monochrome is drawn by the mosaic only: here it is the 16 colours.
  explicit CellEncoder(ColourMode mode) : mode_(mode == ColourMode::kMono ? ColourMode::k16 : mode) {}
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

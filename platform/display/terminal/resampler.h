// Scaling the picture to the size it has on the terminal.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/display/terminal/rgb.h"

namespace pc::terminal {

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

}  // namespace pc::terminal

// The mode-13h picture as a sixel image: the frame scaled by whole pixels
// and the remainder (every pixel of the image is a pixel of the frame), in
// the frame's own palette.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/display/terminal/rgb.h"

namespace pc::terminal {

// The frame's pixel under each pixel of a width x height image.
void ScaleIndices(std::span<const std::uint8_t> frame, int width, int height, std::vector<std::uint8_t>* out);

// Maps the colours that the frame uses onto at most `registers` colour
// registers: all of them when they fit, else the commonest, every other
// colour going to the nearest of those. map[i] is the register of palette
// index i; colours[r] the colour of register r.
struct RegisterMap {
  std::uint8_t map[256]{};
  std::vector<Rgb> colours;
};
RegisterMap MapRegisters(std::span<const std::uint8_t> frame, std::span<const Rgb> palette, int registers);

class SixelEncoder {
 public:
  // Appends one image of width x height pixels (a device control string)
  // showing the frame with at most `registers` colours (1..256).
  void Encode(std::span<const std::uint8_t> frame, std::span<const Rgb> palette, int width, int height, int registers,
              std::string* out);

 private:
  std::vector<std::uint8_t> frame_registers_;
  std::vector<std::uint8_t> scaled_;
  std::vector<std::uint8_t> sixels_;  // one band: per register, a sixel for every column
  std::vector<char> buffer_;
};

}  // namespace pc::terminal

// The mode-13h picture as a sixel image: the frame scaled by whole pixels
// and the remainder (every pixel of the image is a pixel of the frame), in
// the frame's own palette.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/terminal/picture.h"

struct sixel_dither;
struct sixel_output;

namespace pc::terminal {

// The frame's pixel under each pixel of a width x height image.
void ScaleIndices(std::span<const std::uint8_t> frame, int width, int height, std::vector<std::uint8_t>* out);

// Maps the colours that the frame uses onto at most `registers` colour
// registers: all of them when they fit, else the commonest, every other
// colour going to the nearest of those. map[i] is the register of palette
// index i; colors[r] the colour of register r.
struct RegisterMap {
  std::uint8_t map[256]{};
  std::vector<Rgb> colors;
};
RegisterMap MapRegisters(std::span<const std::uint8_t> frame, std::span<const Rgb> palette, int registers);

class SixelEncoder {
 public:
  SixelEncoder();
  ~SixelEncoder();
  SixelEncoder(const SixelEncoder&) = delete;
  SixelEncoder& operator=(const SixelEncoder&) = delete;

  // Appends one image of width x height pixels (a device control string)
  // showing the frame with at most `registers` colours (2..256).
  void Encode(std::span<const std::uint8_t> frame, std::span<const Rgb> palette, int width, int height, int registers,
              std::string* out);

 private:
  sixel_output* output_ = nullptr;
  std::string* target_ = nullptr;
  std::vector<std::uint8_t> scaled_;
  std::vector<std::uint8_t> frame_registers_;
  static int Write(char* data, int size, void* self);
};

}  // namespace pc::terminal

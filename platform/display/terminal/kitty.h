// The mode-13h picture in the kitty graphics protocol: the frame itself,
// 320 x 200 pixels in 24-bit colour, compressed, placed over a box of cells
// that the terminal scales it to, and replaced in place every frame.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/display/terminal/rgb.h"

namespace pc::terminal {

// The image number of the picture, chosen to stay out of the way of others.
inline constexpr std::uint32_t kKittyImageId = 1310;

class KittyEncoder {
 public:
  // Payload bytes in one escape sequence, as the protocol asks.
  static constexpr std::size_t kChunk = 4096;

  // Appends the escape sequences that send the frame and place it, with its
  // top-left corner at the cursor, over columns x rows cells. The cursor
  // stays where it is.
  void Encode(std::span<const std::uint8_t> frame, std::span<const Rgb> palette, int columns, int rows,
              std::string* out);

 private:
  std::vector<std::uint8_t> rgb_;
  std::vector<std::uint8_t> packed_;
  std::string base64_;
};

// Deletes the picture and frees its data in the terminal.
std::string KittyDelete();

// Asks whether the terminal takes the protocol: a terminal that does answers
// with an escape sequence that KittyReplyOk recognises.
std::string KittyQuery();
bool KittyReplyOk(std::string_view reply);

void Base64(std::span<const std::uint8_t> bytes, std::string* out);

}  // namespace pc::terminal

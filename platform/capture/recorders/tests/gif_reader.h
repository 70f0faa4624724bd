// Reads an animated GIF back with giflib and composes its frames, for tests.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/capture/recorders/gif_recorder.h"
#include "platform/pc/surface.h"

namespace testing_support {

struct Rgb8 {
  std::uint8_t r = 0, g = 0, b = 0;
  friend constexpr bool operator==(const Rgb8&, const Rgb8&) = default;
};
using ColourTable = std::array<Rgb8, 256>;

struct GifFrame {
  pc::Rect rect;
  bool local_table = false;
  ColourTable colours{};  // the table the frame is drawn with
  int delay = -1;         // hundredths; -1 without a control extension
  int disposal = -1;
  pc::Surface picture{};             // the whole screen after this frame, as indices
  std::vector<std::uint8_t> canvas;  // the same at the file's own size (width x height)
};

struct DecodedGif {
  int width = 0, height = 0;
  int aspect_byte = 0;
  bool global_table = false;
  std::optional<int> loop_count;  // from the NETSCAPE2.0 extension
  std::vector<GifFrame> frames;
};

// Nothing if giflib cannot read the file; *error then says why.
std::optional<DecodedGif> ReadGif(const std::string& path, std::string* error = nullptr);

// The 6-bit palette as a GIF colour table holds it.
ColourTable Scaled(const pc::Palette& palette);

}  // namespace testing_support

// Reads an animated WebP back with libwebp's demuxer and animation decoder,
// for tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct WebpFrame {
  int left = 0, top = 0, width = 0, height = 0;  // the stored rectangle
  int duration = 0;                              // milliseconds
  bool blend = true;
  bool dispose = false;
  int timestamp = 0;                  // the decoder's end of the frame, in ms
  std::vector<std::uint32_t> canvas;  // the whole canvas after it, 0xAARRGGBB
};

struct DecodedWebp {
  int width = 0, height = 0;
  int loop_count = -1;
  std::uint32_t background = 0;
  std::vector<WebpFrame> frames;
};

// Nothing if libwebp cannot read the file; *error then says why.
std::optional<DecodedWebp> ReadWebp(const std::string& path, std::string* error = nullptr);

}  // namespace testing_support

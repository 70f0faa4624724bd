// Reads an MP4 back with FFmpeg's demuxer and decoder, for tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct DecodedMp4 {
  std::string codec;         // "h264"
  std::string pixel_format;  // "yuv420p"
  int width = 0, height = 0;
  int rate_num = 0, rate_den = 0;  // the stream's average frame rate
  std::int64_t frames = 0;         // frames decoded
  double duration = 0;             // seconds, from the container
  bool index_first = false;        // the moov box comes before mdat
  // The first and the last decoded pictures as 0xRRGGBB, row after row.
  std::vector<std::uint32_t> first, last;
};

std::optional<DecodedMp4> ReadMp4(const std::string& path, std::string* error = nullptr);

}  // namespace testing_support

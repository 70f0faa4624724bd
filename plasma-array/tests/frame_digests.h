// What plasma-array draws, in short: the bytes of its table and a digest of
// each of its 65536 frames, for comparing two builds of it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "plasma-array/plasma_array.h"
#include "platform/pc/surface.h"
#include "platform/pc/word16.h"

namespace plasma_array {

inline constexpr int kFrameValues = 65536;  // every value of the 16-bit frame counter

// FNV-1a over the screen's 8000 words.
inline std::uint64_t Digest(const pc::Surface& s) {
  std::uint64_t h = 0xCBF29CE484222325u;
  for (std::size_t i = 0; i < s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    h = (h ^ w) * 0x100000001B3u;
  }
  return h;
}

inline std::string TableHex(const SineTableType& table) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const Real40& r : table) {
    for (std::uint8_t b : r.bytes()) {
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

// Calls each(n, digest) for the frames in the order the program draws them:
// 1 to 32767, then -32768 to 0, on one screen.
template <typename Each>
void ForEachFrame(const SineTableType& table, Each&& each) {
  pc::Surface screen{};
  std::int16_t frame = 0;
  for (int n = 1; n <= kFrameValues; ++n) {
    frame = pc::Add16(frame, 1);
    DrawFrame(table, frame, screen);
    each(n, Digest(screen));
  }
}

}  // namespace plasma_array

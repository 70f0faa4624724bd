// The four programs' frame functions, a few frames each, for valgrind's
// memcheck: every byte of every frame goes into a sum that decides the exit
// code, so a frame with any undefined byte in it is reported; plasma-tricks'
// vector path is built here to have memcheck check its own buffers as well
// (rows and columns it forms but does not all draw).
#include <cstdint>
#include <cstdio>

#include "plasma-array/plasma_array.h"
#include "plasma-fixed/plasma_fixed.h"
#include "plasma-palette/plasma_palette.h"
#include "plasma-tricks/plasma_tricks.h"

namespace {

// Folds the frame into the running sum, byte by byte.
std::uint32_t Fold(std::uint32_t sum, const pc::Surface& surface) {
  for (const std::uint8_t b : surface) sum = sum * 31 + b;
  return sum;
}

}  // namespace

int main() {
  static pc::Surface surface;
  std::uint32_t sum = 0;
  // Frames near the start, and where the 16-bit frame counters wrap.
  const int frames[] = {0, 1, 2, 4095, 32767, 65535};
  {
    const auto table = plasma_array::BuildSineTable();
    for (int f : frames) {
      plasma_array::DrawFrame(table, static_cast<std::int16_t>(f), surface);
      sum = Fold(sum, surface);
    }
  }
  {
    const auto table = plasma_fixed::BuildSineTable();
    for (int f : frames) {
      plasma_fixed::DrawFrame(table, static_cast<std::int16_t>(f), surface);
      sum = Fold(sum, surface);
    }
  }
  {
    const auto table = plasma_tricks::BuildSineTable();
    for (int f : frames) {
      plasma_tricks::DrawFrame(table, static_cast<std::uint16_t>(f), surface);
      sum = Fold(sum, surface);
    }
  }
  {
    const auto table = plasma_palette::BuildSineTable();
    std::uint16_t accumulator = plasma_palette::kAccumulatorStart;
    for (int f : frames) {
      accumulator = plasma_palette::DrawFrame(table, static_cast<std::uint16_t>(f + 2), accumulator, 0x1C, surface);
      sum = Fold(sum, surface) ^ accumulator;
    }
  }
  // Printed, and branched on: memcheck reports a sum with an undefined bit.
  std::printf("%08x\n", static_cast<unsigned>(sum));
  return sum == 0 ? 3 : 0;
}

// plasma-array built with the double-precision working format (the path it
// takes where long double is not the x87 format, as in WebAssembly): prints
// its working format, its table's bytes, then one digest a frame.
#include <cinttypes>
#include <cstdio>

#include "plasma-array/tests/frame_digests.h"
#include "video/video.h"

int main() {
  InitVideo();
  std::printf("working format: %s\n", REAL40_EXTENDED ? "x87 extended" : "double");
  const auto table = plasma_array::BuildSineTable();
  std::printf("%s\n", plasma_array::TableHex(table).c_str());
  plasma_array::ForEachFrame(table, [](int, std::uint64_t d) { std::printf("%016" PRIx64 "\n", d); });
  return std::fflush(stdout) == 0 ? 0 : 1;
}

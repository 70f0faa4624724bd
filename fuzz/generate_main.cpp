// Runs a fuzz target over inputs made by a seeded engine, the same on every
// run: generate_main COUNT [SEED].
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/escape_generator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::atol(argv[1]) : 10000;
  const auto seed = static_cast<std::uint32_t>(argc > 2 ? std::atol(argv[2]) : 1);
  for (long i = 0; i < count; ++i) {
    const std::string input = pc::fuzzing::SeededBytes(seed + static_cast<std::uint32_t>(i), 64 + (i % 8) * 64);
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  }
  std::printf("%ld generated inputs ran\n", count);
  return 0;
}

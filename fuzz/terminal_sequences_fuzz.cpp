// Structured input for the key decoder: the fuzzer's bytes choose escape
// sequences, characters and the points where reads split them
// (escape_generator.h). Nothing may crash, every key is a PC key, nothing is
// held once flushed, and however the reads split the bytes, the keys are the
// same as from one read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/escape_generator.h"
#include "fuzz/fuzz_check.h"
#include "platform/display/terminal/key_decoder.h"

namespace {

using pc::terminal::KeyDecoder;
using pc::terminal::TerminalKey;

std::vector<TerminalKey> Decode(const std::string& bytes, const std::vector<std::size_t>& splits) {
  KeyDecoder decoder("xterm");
  std::vector<TerminalKey> keys;
  std::size_t from = 0;
  auto feed = [&](std::size_t to) {
    decoder.Feed(std::string_view(bytes).substr(from, to - from));
    from = to;
    while (auto key = decoder.Next()) keys.push_back(*key);
  };
  for (std::size_t at : splits) feed(at);
  feed(bytes.size());
  decoder.Flush();
  FUZZ_CHECK(!decoder.Waiting());
  while (auto key = decoder.Next()) keys.push_back(*key);
  for (const auto& k : keys) FUZZ_CHECK(k.key.make > 0 && k.key.make < 0x80 && k.modifiers <= 7);
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pc::fuzzing::Choices choices(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string bytes = pc::fuzzing::Sequences(choices, 3 * KeyDecoder::kLongestHeld);
  const auto splits = pc::fuzzing::SplitPoints(choices, bytes.size());
  FUZZ_CHECK(Decode(bytes, splits) == Decode(bytes, {}));
  return 0;
}

// Any bytes, split anywhere, into the key decoder and the relay: nothing may
// crash, and keys stay within the PC's scan codes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/display/terminal/key_decoder.h"
#include "platform/display/terminal/key_relay.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pc::terminal;
  KeyDecoder decoder("xterm");
  KeyRelay relay;
  std::vector<pc::KeyEvent> events;
  auto now = KeyRelay::Clock::time_point{};
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty()) {
    // The first byte of each piece tells its length and whether a pause
    // (a flush) follows it.
    const std::size_t n = std::min<std::size_t>(rest.size() - 1, static_cast<std::uint8_t>(rest[0]) & 0x3F);
    const bool pause = rest[0] & 0x40;
    decoder.Feed(rest.substr(1, n));
    rest.remove_prefix(n + 1);
    if (pause) decoder.Flush();
    while (auto key = decoder.Next()) {
      if (key->key.make == 0 || key->key.make >= 0x80 || key->modifiers > 7) std::abort();
      relay.Key(*key, now, &events);
    }
    now += std::chrono::milliseconds(40);
    relay.Tick(now, &events);
  }
  decoder.Flush();
  while (auto key = decoder.Next()) relay.Key(*key, now, &events);
  relay.ReleaseAll(&events);
  if (relay.Deadline()) std::abort();
  return 0;
}

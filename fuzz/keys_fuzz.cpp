// The --keys list, typed into a machine: the queue never holds more than the
// BIOS buffer, and reading it out always ends.
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/pc/keys.h"
#include "platform/pc/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view list(reinterpret_cast<const char*>(data), size);
  std::string bad;
  const auto events = pc::ParseKeyList(list, &bad);
  if (!events) return 0;
  FUZZ_CHECK(!events->empty());
  pc::Machine m;
  for (const auto& e : *events) m.Key(e);
  FUZZ_CHECK(m.queue().size() <= pc::Machine::kQueueCapacity);
  int taken = 0;
  while (m.TakeKey()) FUZZ_CHECK(++taken <= 2 * static_cast<int>(pc::Machine::kQueueCapacity));
  FUZZ_CHECK(!m.KeyAvailable());
  return 0;
}

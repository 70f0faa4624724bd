// Any sequence of port writes, port reads, scan bytes and mode switches keeps
// the machine consistent: six-bit palette components, a bounded queue, and a
// cleared screen after each mode switch.
#include "fuzz/fuzz_check.h"
#include "platform/pc/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pc::Machine m;
  static constexpr std::uint16_t kPorts[] = {pc::kPortDacWriteIndex, pc::kPortDacReadIndex, pc::kPortDacData,
                                             pc::kPortKeyboardData, 0x3DA};
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const std::uint8_t op = data[i], value = data[i + 1];
    switch (op % 6) {
      case 0: m.PortOut(kPorts[(op / 6) % 5], value); break;
      case 1: m.PortIn(kPorts[(op / 6) % 5]); break;
      case 2: m.ScanByte(value); break;
      case 3: m.TakeKey(); break;
      case 4:
        m.SetMode(value & 1 ? pc::kModeGraphics : pc::kModeText);
        if (m.graphics()) {
          for (std::uint8_t b : m.frame_buffer) FUZZ_CHECK(b == 0);
        }
        break;
      case 5: m.frame_buffer[(std::size_t{op} << 8 | value) % m.frame_buffer.size()] = value; break;
    }
    FUZZ_CHECK(m.queue().size() <= pc::Machine::kQueueCapacity);
  }
  for (const pc::Rgb6& c : m.palette()) FUZZ_CHECK(c.r < 64 && c.g < 64 && c.b < 64);
  return 0;
}

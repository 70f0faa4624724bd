// Writes an animation whose every frame shows its own number, for the check
// that a browser plays the recordings at their rate: frame n is the whole
// screen in one colour, (n mod 64, n / 64 mod 64, 32) in the six bits of the
// colour registers.
//
//   speed_fixture FILE FRAMES FPS     (FILE: .webp or .gif)
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/capture/recorders/recorder.h"
#include "platform/pc/machine.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: speed_fixture FILE FRAMES FPS\n", stderr);
    return 2;
  }
  const int frames = std::atoi(argv[2]);
  pc::RecorderSettings settings{argv[1], "speed_fixture", std::atoi(argv[3]), false};
  settings.free_space = {};
  auto recorder = pc::MakeRecorder(settings, stderr);
  if (!recorder || !recorder->recording()) return 1;
  auto machine = std::make_unique<pc::Machine>();
  machine->SetMode(pc::kModeGraphics);
  for (int n = 0; n < frames; ++n) {
    machine->PortOut(pc::kPortDacWriteIndex, 0);
    machine->PortOut(pc::kPortDacData, static_cast<std::uint8_t>(n % 64));
    machine->PortOut(pc::kPortDacData, static_cast<std::uint8_t>(n / 64 % 64));
    machine->PortOut(pc::kPortDacData, 32);
    recorder->FrameComplete(*machine);
  }
  recorder->Finish();
  return recorder->frames() == static_cast<std::uint64_t>(frames) ? 0 : 1;
}

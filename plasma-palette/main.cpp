// plasma-palette: its own palette and the feedback plasma, until Esc is down
// on the keyboard port at the start of a frame. It prints nothing.
#include "plasma-palette/plasma_palette.h"
#include "platform/host.h"
#include "platform/services.h"

namespace {

constexpr std::uint16_t kKeyboardDataPort = 0x60;
constexpr std::uint8_t kGraphicsMode = 0x13;
constexpr std::uint8_t kTextMode = 0x03;

plasma_palette::SineTableType SineTable;

void MainSequence() {
  // The table is built while the display is still in its previous mode.
  SineTable = plasma_palette::BuildSineTable();
  BiosSetMode(kGraphicsMode);
  plasma_palette::SetUpPalette(PortOut);
  plasma_palette::LoopState state;
  // The port is read once at the start of every frame; a frame once begun is
  // always completed.
  while (plasma_palette::Step(SineTable, state, PortIn(kKeyboardDataPort), FrameBuffer)) {
  }
  BiosSetMode(kTextMode);
  Terminate(0);
}

}  // namespace

int main(int argc, char** argv) {
  return pc::HostMain(argc, argv,
                      {"plasma-palette",
                       "The palette plasma: its own colours, a full-screen feedback plasma, Esc to stop."},
                      {}, MainSequence);
}

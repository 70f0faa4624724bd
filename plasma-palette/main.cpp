// plasma-palette: its own palette and the feedback plasma, until Esc is down
// on the keyboard port at the start of a frame. It prints nothing.
#include "plasma-palette/plasma_palette.h"
#include "platform/host/host.h"
#include "platform/host/services.h"

namespace {

plasma_palette::SineTableType SineTable;

void MainSequence() {
  // The table is built while the display is still in its previous mode.
  SineTable = plasma_palette::BuildSineTable();
  BiosSetMode(pc::kModeGraphics);
  plasma_palette::SetUpPalette(PortOut);
  plasma_palette::LoopState state;
  // The port is read once at the start of every frame; a frame once begun is
  // always completed.
  while (plasma_palette::Step(SineTable, state, PortIn(pc::kPortKeyboardData), FrameBuffer)) {
  }
  BiosSetMode(pc::kModeText);
  Terminate(0);
}

}  // namespace

int main(int argc, char** argv) {
  return pc::HostMain(argc, argv,
                      {.name = "plasma-palette",
                       .summary = "The palette plasma: its own colours, a full-screen feedback plasma, Esc to stop.",
                       .stops_on_esc = true,
                       .frame_form = plasma_palette::DescribeFrameForm},
                      {}, MainSequence);
}

// plasma-palette: its own palette and the feedback plasma, until Esc is down
// on the keyboard port at the start of a frame. It prints nothing.
#include "built_numbers.h"
#include "plasma-palette/plasma_palette.h"
#include "plasma-palette/tunable.h"
#include "platform/host/host.h"
#include "platform/host/services.h"
#include "platform/pc/word16.h"

static_assert(pc::ValidSettings(plasma_palette::kNumbers, kBuiltNumbersPalette),
              "PLASMA_PALETTE_NUMBERS names a number that plasma-palette lacks, or a value it cannot take (--numbers)");

namespace {

plasma_palette::SineTableType SineTable;
pc::Numbers Numbers(plasma_palette::kNumbers, kBuiltNumbersPalette);
plasma_palette::TunableFrames Tunable;

// The palette's steps as last loaded.
int LoadedRamp, LoadedBlue;

void LoadPalette() {
  LoadedRamp = Numbers[plasma_palette::kRamp];
  LoadedBlue = Numbers[plasma_palette::kBlue];
  const pc::Number* list = Numbers.list().data();
  if (LoadedRamp == list[plasma_palette::kRamp].original && LoadedBlue == list[plasma_palette::kBlue].original) {
    plasma_palette::SetUpPalette(PortOut);
  } else {
    plasma_palette::SetUpTunablePalette(PortOut, Numbers);
  }
}

void MainSequence() {
  // The table is built while the display is still in its previous mode.
  SineTable = plasma_palette::BuildSineTable();
  BiosSetMode(pc::kModeGraphics);
  LoadPalette();
  plasma_palette::LoopState state;
  state.accumulator = pc::UWord(Numbers[plasma_palette::kStart]);
  // The port is read once at the start of every frame; a frame once begun is
  // always completed.
  for (;;) {
    const std::uint8_t port_byte = PortIn(pc::kPortKeyboardData);
    if (Numbers[plasma_palette::kRamp] != LoadedRamp || Numbers[plasma_palette::kBlue] != LoadedBlue) LoadPalette();
    // The program's own frame, unless a number is changed.
    const bool drawn = Numbers.changed() ? Tunable.Step(Numbers, state, port_byte, FrameBuffer)
                                         : plasma_palette::Step(SineTable, state, port_byte, FrameBuffer);
    if (!drawn) break;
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
                       .frame_form = plasma_palette::DescribeFrameForm,
                       .numbers = &Numbers},
                      {}, MainSequence);
}

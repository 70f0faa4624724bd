// plasma-fixed: five lines of introduction, a key, the fixed-point plasma
// until a key is pressed, four closing lines.
#include <string>

#include "built_numbers.h"
#include "contact_address.h"
#include "plasma-fixed/plasma_fixed.h"
#include "plasma-fixed/tunable.h"
#include "platform/host/host.h"
#include "platform/host/services.h"
#include "platform/pc/word16.h"
#include "video/video.h"

static_assert(pc::ValidSettings(plasma_fixed::kNumbers, kBuiltNumbersFixed),
              "PLASMA_FIXED_NUMBERS names a number that plasma-fixed lacks, or a value it cannot take (--numbers)");

namespace {

plasma_fixed::SineTableType SineTable;
std::int16_t Frame;
pc::Numbers Numbers(plasma_fixed::kNumbers, kBuiltNumbersFixed);
plasma_fixed::TunableFrames Tunable;

void MainSequence() {
  for (auto line : plasma_fixed::kIntroLines) WriteLine(line);
  GetKey();
  SetGraphicsMode();
  SineTable = plasma_fixed::BuildSineTable();
  Frame = 0;
  // The key that ends the animation is left in the queue.
  while (!KeyAvailable()) {
    Frame = pc::Add16(Frame, 1);
    // The program's own frame, unless a number is changed.
    if (Numbers.changed()) {
      Tunable.Draw(Numbers, Frame, FrameBuffer);
    } else {
      plasma_fixed::DrawFrame(SineTable, Frame, FrameBuffer);
    }
  }
  SetTextMode();
  for (auto line : plasma_fixed::kClosingLines) WriteLine(line);
  WriteLine("comments " + std::string(ContactAddress) + " is the place to write.");
  Terminate(0);
}

}  // namespace

int main(int argc, char** argv) {
  return pc::HostMain(argc, argv,
                      {.name = "plasma-fixed",
                       .summary = "The fixed-point plasma: a 101 x 101 square in 16-bit integer arithmetic.",
                       .frame_form = plasma_fixed::DescribeFrameForm,
                       .numbers = &Numbers},
                      {InitVideo}, MainSequence);
}

// plasma-tricks: six lines of introduction, a key, the full-screen plasma
// until a key is pressed, four closing lines.
#include <string>

#include "built_numbers.h"
#include "contact_address.h"
#include "plasma-tricks/plasma_tricks.h"
#include "plasma-tricks/tunable.h"
#include "platform/host/host.h"
#include "platform/host/services.h"
#include "platform/pc/word16.h"
#include "video/video.h"

static_assert(pc::ValidSettings(plasma_tricks::kNumbers, kBuiltNumbersTricks),
              "PLASMA_TRICKS_NUMBERS names a number that plasma-tricks lacks, or a value it cannot take (--numbers)");

namespace {

plasma_tricks::SineTableType SineTable;
std::uint16_t Frame;
pc::Numbers Numbers(plasma_tricks::kNumbers, kBuiltNumbersTricks);
plasma_tricks::TunableFrames Tunable;

void MainSequence() {
  for (auto line : plasma_tricks::kIntroLines) WriteLine(line);
  GetKey();
  SetGraphicsMode();
  SineTable = plasma_tricks::BuildSineTable();
  Frame = 0;
  // The key that ends the animation is left in the queue.
  while (!KeyAvailable()) {
    Frame = pc::UAdd16(Frame, 1);  // 65535 wraps to 0
    // The program's own frame, unless a number is changed.
    if (Numbers.changed()) {
      Tunable.Draw(Numbers, Frame, FrameBuffer);
    } else {
      plasma_tricks::DrawFrame(SineTable, Frame, FrameBuffer);
    }
  }
  SetTextMode();
  for (auto line : plasma_tricks::kClosingLines) WriteLine(line);
  WriteLine("comments " + std::string(ContactAddress) + " is the place to write.");
  Terminate(0);
}

}  // namespace

int main(int argc, char** argv) {
  return pc::HostMain(argc, argv,
                      {.name = "plasma-tricks",
                       .summary = "The full-screen plasma: column and row sums, one addition and one shift a pixel.",
                       .frame_form = plasma_tricks::DescribeFrameForm,
                       .numbers = &Numbers},
                      {InitVideo}, MainSequence);
}

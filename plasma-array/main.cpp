// plasma-array: four lines of introduction, a key, the real-table plasma
// until a key is pressed, four closing lines.
#include <string>

#include "built_numbers.h"
#include "contact_address.h"
#include "plasma-array/plasma_array.h"
#include "plasma-array/tunable.h"
#include "platform/host/host.h"
#include "platform/host/services.h"
#include "platform/pc/word16.h"
#include "video/video.h"

static_assert(pc::ValidSettings(plasma_array::kNumbers, kBuiltNumbersArray),
              "PLASMA_ARRAY_NUMBERS names a number that plasma-array lacks, or a value it cannot take (--numbers)");

namespace {

plasma_array::SineTableType SineTable;
std::int16_t Frame;
pc::Numbers Numbers(plasma_array::kNumbers, kBuiltNumbersArray);

void MainSequence() {
  for (auto line : plasma_array::kIntroLines) WriteLine(line);
  GetKey();
  SetGraphicsMode();
  SineTable = plasma_array::BuildSineTable();
  Frame = 0;
  // The key that ends the animation is left in the queue.
  while (!KeyAvailable()) {
    Frame = pc::Add16(Frame, 1);
    // The program's own frame, unless a number is changed.
    if (Numbers.changed()) {
      plasma_array::DrawTunableFrame(Numbers, SineTable, Frame, FrameBuffer);
    } else {
      plasma_array::DrawFrame(SineTable, Frame, FrameBuffer);
    }
  }
  SetTextMode();
  for (auto line : plasma_array::kClosingLines) WriteLine(line);
  WriteLine("comments " + std::string(ContactAddress) + " is the place to write.");
  Terminate(0);
}

}  // namespace

int main(int argc, char** argv) {
  return pc::HostMain(argc, argv,
                      {.name = "plasma-array",
                       .summary = "The real-table plasma: a 101 x 101 square in x87 extended real arithmetic.",
                       .frame_form = plasma_array::DescribeFrameForm,
                       .numbers = &Numbers},
                      {InitVideo}, MainSequence);
}

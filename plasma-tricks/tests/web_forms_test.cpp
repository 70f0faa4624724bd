// The web build's form of the frame against the plain one (run by node).
#include <initializer_list>

#include "plasma-tricks/plasma_tricks.h"
#include "video/tests/web_form_check.h"

int main() {
  using namespace plasma_tricks;
  const auto form = [](const SineTableType& table) {
    return
        [&table](std::uint16_t frame, pc::Surface& s) { DrawFrameWith(video::VectorForm::kSimd128, table, frame, s); };
  };
  const auto plain = [](const SineTableType& table) {
    return [&table](std::uint16_t frame, pc::Surface& s) { DrawFramePlain(table, frame, s); };
  };
  if (!video::FormSupported(video::VectorForm::kSimd128) || FrameForm() != video::VectorForm::kSimd128) {
    std::printf("FAIL plasma-tricks: the simd128 form is not the one drawn\n");
    return 1;
  }
  const SineTableType sine = BuildSineTable();
  // A table whose entries all differ (and differ from the sine's), so that a
  // wrong entry, or the right one at the wrong pixel, shows in a frame
  // whatever the sine's symmetries hide.
  SineTableType distinct{};
  for (int i = 0; i < 513; ++i) distinct[i] = static_cast<std::int16_t>((i * 7919 + 13) % 2048 - 1024);
  const bool ok = video::web_check::SameFrames("plasma-tricks, sine table", video::web_check::EveryFrame{}, plain(sine),
                                               form(sine)) &&
                  video::web_check::SameFrames("plasma-tricks, distinct entries",
                                               std::initializer_list<unsigned>{0, 1, 3, 255, 511, 4097, 40000, 65535},
                                               plain(distinct), form(distinct));
  return ok ? 0 : 1;
}

// The web build's form of the frame against the plain one (run by node).
#include <cmath>
#include <initializer_list>

#include "plasma-array/plasma_array.h"
#include "video/tests/web_form_check.h"
#include "video/video.h"

int main() {
  using namespace plasma_array;
  InitVideo();
  const auto form = [](const SineTableType& table) {
    return [&table](std::uint16_t frame, pc::Surface& s) {
      DrawFrameWith(video::VectorForm::kSimd128, table, static_cast<std::int16_t>(frame), s);
    };
  };
  const auto plain = [](const SineTableType& table) {
    return
        [&table](std::uint16_t frame, pc::Surface& s) { DrawFramePlain(table, static_cast<std::int16_t>(frame), s); };
  };
  if (!video::FormSupported(video::VectorForm::kSimd128) || FrameForm() != video::VectorForm::kSimd128) {
    std::printf("FAIL plasma-array: the simd128 form is not the one drawn\n");
    return 1;
  }
  const SineTableType sine = BuildSineTable();
  // Entries that all differ within each run of 64, multiples of 1/32: many
  // totals are whole numbers, which the quick colour must leave to the exact
  // rule.
  SineTableType whole{};
  for (int i = 0; i < 361; ++i) whole[i] = Real40::Store((i * 37 % 64 - 32) / 32.0);
  // Entries that are no multiples of 2^-46: every pixel takes the exact path.
  SineTableType inexact{};
  for (int i = 0; i < 361; ++i) inexact[i] = Real40::Store(std::sin(i * 0.37) * 1e-20 + 0.3 * std::cos(i * 1.3));
  const auto some = std::initializer_list<unsigned>{0, 1, 5, 359, 360, 4097, 32767, 32768, 65535};
  const bool ok =
      video::web_check::SameFrames("plasma-array, sine table", video::web_check::EveryFrame{}, plain(sine),
                                   form(sine)) &&
      video::web_check::SameFrames("plasma-array, distinct entries, whole totals", some, plain(whole), form(whole)) &&
      video::web_check::SameFrames("plasma-array, inexact entries", some, plain(inexact), form(inexact));
  return ok ? 0 : 1;
}

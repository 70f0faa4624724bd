// The web build's form of the frame against the plain one (run by node).
#include <cstdio>
#include <initializer_list>

#include "plasma-fixed/plasma_fixed.h"
#include "video/tests/web_form_check.h"
#include "video/video.h"

namespace {

// The vector form's indices for every 16-bit value against the remainder
// by 360 moved into 0..359, worked out here.
bool IndicesOfEveryValue() {
  for (int v0 = -32768; v0 < 32768; v0 += 32) {
    std::int16_t in[32], out[32];
    for (int k = 0; k < 32; ++k) in[k] = static_cast<std::int16_t>(v0 + k);
    if (!plasma_fixed::DegreeIndicesWith(video::VectorForm::kSimd128, in, out)) {
      std::printf("FAIL plasma-fixed: no simd128 indices\n");
      return false;
    }
    for (int k = 0; k < 32; ++k) {
      const int want = ((v0 + k) % 360 + 360) % 360;
      if (out[k] != want) {
        std::printf("FAIL plasma-fixed: index of %d is %d, not %d\n", v0 + k, out[k], want);
        return false;
      }
    }
  }
  std::printf("ok plasma-fixed: indices of every 16-bit value\n");
  return true;
}

}  // namespace

int main() {
  using namespace plasma_fixed;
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
    std::printf("FAIL plasma-fixed: the simd128 form is not the one drawn\n");
    return 1;
  }
  const SineTableType sine = BuildSineTable();
  // Entries that all differ, so that a wrong entry or the right one at the
  // wrong pixel shows whatever the sine's symmetries hide.
  SineTableType distinct{};
  for (int i = 0; i < 361; ++i) distinct[i] = static_cast<std::int16_t>((i * 7919 + 13) % 2048 - 1024);
  const bool ok =
      IndicesOfEveryValue() &&
      video::web_check::SameFrames("plasma-fixed, sine table", video::web_check::EveryFrame{}, plain(sine),
                                   form(sine)) &&
      video::web_check::SameFrames("plasma-fixed, distinct entries",
                                   std::initializer_list<unsigned>{0, 1, 5, 359, 360, 4097, 32767, 32768, 65535},
                                   plain(distinct), form(distinct));
  return ok ? 0 : 1;
}

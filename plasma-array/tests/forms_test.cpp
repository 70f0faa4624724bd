// Every vector form of the frame against the plain one, over all 65536
// frames of the counter's cycle (in eight parts, which the test runner can
// run side by side).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "plasma-array/plasma_array.h"
#include "platform/pc/word16.h"
#include "video/video.h"

namespace plasma_array {
namespace {

constexpr int kParts = 8;

class PlasmaArrayForms : public testing::TestWithParam<int> {
 protected:
  void SetUp() override { InitVideo(); }
};

TEST_P(PlasmaArrayForms, EveryFormDrawsAsThePlainOne) {
  const SineTableType table = BuildSineTable();
  auto plain = std::make_unique<pc::Surface>();
  auto fast = std::make_unique<pc::Surface>();
  int forms_run = 0;
  for (video::VectorForm form : kForms) {
    if (!video::FormSupported(form)) continue;
    ++forms_run;
    const int first = -32768 + GetParam() * (65536 / kParts);
    for (int f = first; f < first + 65536 / kParts; ++f) {
      const auto frame = pc::Word(f);
      plain->fill(0xAA);
      fast->fill(0xAA);
      DrawFramePlain(table, frame, *plain);
      DrawFrameWith(form, table, frame, *fast);
      if (std::memcmp(plain->data(), fast->data(), plain->size()) != 0) {
        std::size_t i = 0;
        while ((*plain)[i] == (*fast)[i]) ++i;
        FAIL() << video::FormName(form) << ", frame " << f << ": pixel (" << i % 320 << ", " << i / 320 << ") is "
               << int((*fast)[i]) << ", not " << int((*plain)[i]);
      }
    }
  }
  if (forms_run == 0) GTEST_SKIP() << "this processor runs no vector form";
}

INSTANTIATE_TEST_SUITE_P(FramesInEightParts, PlasmaArrayForms, testing::Range(0, kParts));

}  // namespace
}  // namespace plasma_array

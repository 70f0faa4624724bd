// Every vector form of the frame against the plain one.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "plasma-tricks/plasma_tricks.h"

namespace plasma_tricks {
namespace {

// All 65536 frames of the counter's cycle, every byte of the screen (a
// surface that starts filled, so that a pixel left out shows).
TEST(PlasmaTricksForms, EveryFormDrawsAsThePlainOneInEveryFrameOfTheCycle) {
  std::vector<video::VectorForm> forms;
  for (video::VectorForm form : kForms) {
    if (video::FormSupported(form)) forms.push_back(form);
  }
  if (forms.empty()) GTEST_SKIP() << "this processor runs no vector form";
  const SineTableType table = BuildSineTable();
  auto plain = std::make_unique<pc::Surface>();
  auto fast = std::make_unique<pc::Surface>();
  for (unsigned f = 0; f < 65536; ++f) {
    const auto frame = static_cast<std::uint16_t>(f);
    plain->fill(0xAA);
    DrawFramePlain(table, frame, *plain);
    for (video::VectorForm form : forms) {
      fast->fill(0xAA);
      DrawFrameWith(form, table, frame, *fast);
      if (std::memcmp(plain->data(), fast->data(), plain->size()) != 0) {
        std::size_t i = 0;
        while ((*plain)[i] == (*fast)[i]) ++i;
        FAIL() << video::FormName(form) << ", frame " << f << ": pixel (" << i % 320 << ", " << i / 320 << ") is "
               << int((*fast)[i]) << ", not " << int((*plain)[i]);
      }
    }
  }
}

// A table whose entries all differ (and differ from the sine's), so that a
// form reading a wrong entry, or the right one at the wrong pixel, shows in
// a frame whatever the sine's symmetries hide.
TEST(PlasmaTricksForms, EveryFormReadsTheEntriesThePlainOneReads) {
  SineTableType table{};
  for (int i = 0; i < 513; ++i) table[i] = static_cast<std::int16_t>((i * 7919 + 13) % 2048 - 1024);
  auto plain = std::make_unique<pc::Surface>();
  auto fast = std::make_unique<pc::Surface>();
  for (std::uint16_t frame : {0, 1, 3, 255, 511, 4097, 40000, 65535}) {
    DrawFramePlain(table, frame, *plain);
    for (video::VectorForm form : kForms) {
      if (!video::FormSupported(form)) continue;
      fast->fill(0xAA);
      DrawFrameWith(form, table, frame, *fast);
      ASSERT_EQ(*plain, *fast) << video::FormName(form) << ", frame " << frame;
    }
  }
}

}  // namespace
}  // namespace plasma_tricks

// The check that the web build's test programs make of a vector form: every
// frame it draws equals the plain form's, byte for byte. Run under node, with
// no test framework (the web build has none); the exit status says.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/pc/surface.h"

namespace video::web_check {

// Draws each of `frames` with `plain` and with `form` into surfaces that
// start filled (so that a pixel left out shows) and says the first pixel
// where they differ. Returns whether every frame agreed.
template <typename Frames, typename Plain, typename Form>
bool SameFrames(const char* what, const Frames& frames, Plain plain, Form form) {
  auto want = std::make_unique<pc::Surface>();
  auto got = std::make_unique<pc::Surface>();
  unsigned count = 0;
  for (const auto frame : frames) {
    want->fill(0xAA);
    got->fill(0xAA);
    plain(static_cast<std::uint16_t>(frame), *want);
    form(static_cast<std::uint16_t>(frame), *got);
    ++count;
    if (std::memcmp(want->data(), got->data(), want->size()) != 0) {
      std::size_t i = 0;
      while ((*want)[i] == (*got)[i]) ++i;
      std::printf("FAIL %s, frame %u: pixel (%zu, %zu) is %d, not %d\n", what, static_cast<unsigned>(frame),
                  i % pc::kScreenWidth, i / pc::kScreenWidth, (*got)[i], (*want)[i]);
      return false;
    }
  }
  std::printf("ok %s: %u frames\n", what, count);
  return count > 0;
}

// The 65536 frames of the 16-bit counter's cycle.
struct EveryFrame {
  struct Iterator {
    unsigned f;
    unsigned operator*() const { return f; }
    Iterator& operator++() { return ++f, *this; }
    bool operator!=(const Iterator& o) const { return f != o.f; }
  };
  Iterator begin() const { return {0}; }
  Iterator end() const { return {65536}; }
};

}  // namespace video::web_check

// The frames that the native frame functions draw, for the browser tests to
// compare with the page's: web_frame_reference PROGRAM N... writes the 64000
// bytes of each listed frame (1 is the first frame drawn), in ascending
// order, to standard output. Each program's loop is followed as its main
// sequence runs it, from the cleared screen of mode 13h; plasma-palette
// reads the keyboard port's byte at the start of every frame, which is the
// release of Enter (9Ch) while no key is touched.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string_view>

#include "plasma-array/plasma_array.h"
#include "plasma-fixed/plasma_fixed.h"
#include "plasma-palette/plasma_palette.h"
#include "plasma-tricks/plasma_tricks.h"
#include "platform/pc/machine.h"
#include "platform/pc/word16.h"
#include "video/video.h"

namespace {

template <typename DrawNext>
bool Emit(const std::set<long>& wanted, DrawNext&& draw_next) {
  pc::Surface screen{};
  for (long n = 1; n <= *wanted.rbegin(); ++n) {
    draw_next(screen);
    if (wanted.count(n) && std::fwrite(screen.data(), 1, screen.size(), stdout) != screen.size()) return false;
  }
  return std::fflush(stdout) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: web_frame_reference PROGRAM N...\n", stderr);
    return 2;
  }
  const std::string_view program = argv[1];
  std::set<long> wanted;
  for (int i = 2; i < argc; ++i) {
    char* end = nullptr;
    const long n = std::strtol(argv[i], &end, 10);
    if (*end != '\0' || n < 1 || n > 1000000) {
      std::fprintf(stderr, "web_frame_reference: bad frame number '%s'\n", argv[i]);
      return 2;
    }
    wanted.insert(n);
  }
  InitVideo();
  bool ok = false;
  if (program == "plasma-array") {
    const auto table = plasma_array::BuildSineTable();
    std::int16_t frame = 0;
    ok = Emit(wanted, [&](pc::Surface& s) { plasma_array::DrawFrame(table, frame = pc::Add16(frame, 1), s); });
  } else if (program == "plasma-fixed") {
    const auto table = plasma_fixed::BuildSineTable();
    std::int16_t frame = 0;
    ok = Emit(wanted, [&](pc::Surface& s) { plasma_fixed::DrawFrame(table, frame = pc::Add16(frame, 1), s); });
  } else if (program == "plasma-tricks") {
    const auto table = plasma_tricks::BuildSineTable();
    std::uint16_t frame = 0;
    ok = Emit(wanted, [&](pc::Surface& s) { plasma_tricks::DrawFrame(table, frame = pc::UAdd16(frame, 1), s); });
  } else if (program == "plasma-palette") {
    const auto table = plasma_palette::BuildSineTable();
    plasma_palette::LoopState state;
    ok = Emit(wanted, [&](pc::Surface& s) { plasma_palette::Step(table, state, pc::Machine::kPortAtStart, s); });
  } else {
    std::fprintf(stderr, "web_frame_reference: no program '%s'\n", argv[1]);
    return 2;
  }
  return ok ? 0 : 1;
}

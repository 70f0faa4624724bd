// What the tests of real terminals on a virtual X server share: starting
// the terminal, and reading the plasma off a screenshot.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace terminal_screen {

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = testing_support::kPatience);

// The environment with the display replaced; terminal settings of the
// test's own terminal (multiplexer, colours) left out.
std::vector<std::string> Environment(const std::string& display);

// Starts a process with standard output and error in `log`; close_fd is not
// passed on.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& log,
            int close_fd = -1);

// What a screenshot shows of the plasma: its coloured pixels (grey ones are
// left out, as text and its smoothing are grey), and how many of them are
// the palette's colours, to a step of `tolerance` in each component.
struct Colours {
  long coloured = 0;
  long from_palette = 0;
  std::set<std::uint32_t> palette_colours;  // distinct ones seen
};

Colours Measure(const std::vector<std::uint32_t>& pixels, int tolerance);

// How a mosaic shows on the screen: the box of its coloured pixels, the
// rows of pixels in it that differ from the row above in at least a twentieth
// of its width (cells of one colour change only from one cell row to the
// next; a glyph that splits the cell changes inside it too), and the white
// pixels anywhere.
struct MosaicLook {
  int top = 0, bottom = 0, left = 0, right = 0;
  int changes = 0;
  long white = 0;
};

MosaicLook LookAt(const std::vector<std::uint32_t>& pixels, int width, int height);

}  // namespace terminal_screen

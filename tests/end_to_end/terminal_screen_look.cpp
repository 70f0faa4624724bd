/*
 * Starts a program for a display and judges pixels in 0xRRGGBB form. Environment and Spawn prepare
 * and launch the process, and WaitFor polls a condition every 50 ms. Measure and LookAt then work
 * on pixels alone, and both call a pixel coloured when its largest and smallest channels differ by
 * more than 40.
 */
#include "terminal_screen_look.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>

#include "platform/pc/default_palette.h"
#include "tests/support/harness.h"
#include "tests/support/spawn.h"

namespace terminal_screen {

using namespace std::chrono_literals;

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  return testing_support::WaitFor(done, limit, 50ms);
}

std::vector<std::string> Environment(const std::string& display) {
  return testing_support::Environment(display, testing_support::TerminalVariables());
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& log,
            int close_fd) {
  testing_support::Launch launch;
  launch.argv = args;
  launch.env = env;
  launch.out_path = log;
  launch.err_fd = 1;  // the log just opened
  if (close_fd >= 0) launch.close_fds.push_back(close_fd);
  // A failed launch becomes -1, which the caller must check before passing the result to kill(),
  // where -1 addresses every process it may signal.
  try {
    return testing_support::Spawn(launch);
  } catch (const std::runtime_error&) {
    return -1;
  }
}

Colours Measure(const std::vector<std::uint32_t>& pixels, int tolerance) {
  std::vector<std::array<int, 3>> palette;
  for (const auto& c : pc::DefaultPalette())
    palette.push_back({pc::Scale6To8(c.r), pc::Scale6To8(c.g), pc::Scale6To8(c.b)});
  Colours m;
  for (std::uint32_t p : pixels) {
    // Red is not masked, so the top byte must be zero.
    const int r = static_cast<int>(p >> 16), g = static_cast<int>((p >> 8) & 0xFF), b = static_cast<int>(p & 0xFF);
    if (std::max({r, g, b}) - std::min({r, g, b}) <= 40) continue;
    ++m.coloured;
    // The first entry within tolerance on all three channels wins: a pixel counts once, and
    // entries closer than the tolerance can be recorded under the lower index.
    for (std::size_t i = 0; i < palette.size(); ++i) {
      const auto& c = palette[i];
      if (std::abs(c[0] - r) <= tolerance && std::abs(c[1] - g) <= tolerance && std::abs(c[2] - b) <= tolerance) {
        ++m.from_palette;
        m.palette_colours.insert(static_cast<std::uint32_t>(i));
        break;
      }
    }
  }
  return m;
}

MosaicLook LookAt(const std::vector<std::uint32_t>& pixels, int width, int height) {
  // The box starts inside out, so without a coloured pixel it stays that way and the row
  // comparison below never runs.
  MosaicLook m{height, 0, width, 0, 0, 0};
  const auto coloured = [](std::uint32_t p) {
    const int r = static_cast<int>(p >> 16), g = static_cast<int>((p >> 8) & 0xFF), b = static_cast<int>(p & 0xFF);
    return std::max({r, g, b}) - std::min({r, g, b}) > 40;
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p =
          pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
      // Counted before the skip, since white has no spread between channels.
      m.white += p == 0xFFFFFF;
      if (!coloured(p)) continue;
      m.top = std::min(m.top, y);
      // Bottom and right are exclusive: a lone pixel at x 3 gives left 3, right 4.
      m.bottom = std::max(m.bottom, y + 1);
      m.left = std::min(m.left, x);
      m.right = std::max(m.right, x + 1);
    }
  }
  for (int y = m.top + 1; y < m.bottom; ++y) {
    int differ = 0;
    for (int x = m.left; x < m.right; ++x) {
      const std::size_t at =
          static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
      differ += pixels[at] != pixels[at - static_cast<std::size_t>(width)];
    }
    // A row counts when at least a twentieth of the box width differs from the row above: at width
    // 200, 10 pixels do, 9 do not.
    m.changes += differ * 20 >= m.right - m.left;
  }
  return m;
}

}  // namespace terminal_screen

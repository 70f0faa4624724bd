// Frames drawn for the mosaic's tests: cells of two colours in a known pattern,
// and plasma-like bands, drawn here independently of the code under test.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/display/terminal/mosaic.h"
#include "platform/display/terminal/rgb.h"
#include "platform/pc/surface.h"

namespace pc::terminal::test_frames {

// A palette of well-separated colours, every one its own.
inline std::vector<Rgb> SpreadPalette() {
  std::vector<Rgb> p(256);
  for (int i = 0; i < 256; ++i) {
    p[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>((i * 37) % 256),
                                      static_cast<std::uint8_t>((i * 91) % 256),
                                      static_cast<std::uint8_t>((i * 53 + 17) % 256)};
  }
  return p;
}

struct Drawn {
  std::vector<std::uint8_t> frame;
  std::vector<std::uint8_t> fg, bg, bits;  // per cell: palette indices and the pattern drawn
};

// A frame of cells, each in two palette colours and a random pattern of
// parts; a pixel belongs to the part its centre lies in.
inline Drawn PatternFrame(MosaicPattern pattern, int columns, int rows, unsigned seed) {
  std::mt19937 rng(seed);
  const int across = PartsAcross(pattern), down = PartsDown(pattern);
  const int patterns = 1 << (across * down);
  Drawn d;
  d.frame.resize(kScreenBytes);
  const std::size_t cells = static_cast<std::size_t>(columns * rows);
  d.fg.resize(cells);
  d.bg.resize(cells);
  d.bits.resize(cells);
  for (std::size_t i = 0; i < cells; ++i) {
    d.fg[i] = static_cast<std::uint8_t>(rng());
    do d.bg[i] = static_cast<std::uint8_t>(rng());
    while (d.bg[i] == d.fg[i]);
    d.bits[i] = static_cast<std::uint8_t>(1 + rng() % static_cast<unsigned>(patterns - 2));
  }
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const int cx = x * columns / kScreenWidth, cy = y * rows / kScreenHeight;
      const int px = (2 * x + 1) * columns * across / (2 * kScreenWidth) - cx * across;
      const int py = (2 * y + 1) * rows * down / (2 * kScreenHeight) - cy * down;
      const std::size_t c = static_cast<std::size_t>(cy * columns + cx);
      const bool on = (d.bits[c] >> (py * across + px)) & 1;
      d.frame[static_cast<std::size_t>(y * kScreenWidth + x)] = on ? d.fg[c] : d.bg[c];
    }
  }
  return d;
}

// A plasma-like frame of narrow bands in the default palette.
inline std::vector<std::uint8_t> Bands(int t, double steps = 20) {
  std::vector<std::uint8_t> f(kScreenBytes);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const double v = std::sin((x + t) / 9.0) + std::sin((y - t) / 5.0) + std::sin((x + y + t) / 17.0);
      f[static_cast<std::size_t>(y * kScreenWidth + x)] = static_cast<std::uint8_t>(32 + (v + 3) * steps);
    }
  }
  return f;
}

}  // namespace pc::terminal::test_frames

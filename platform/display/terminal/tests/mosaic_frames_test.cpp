// The fitted mosaics on the programs' own frames, measured as docs/terminal.md
// ("The fitted mosaic at 80 x 24") measures them: at 80 x 24, on a grid of 2 x 6 parts a
// cell, the root mean square of the components' differences against the
// frame scaled down exactly (area average) and against the frame's own pixel
// at the middle of each part. No mosaic may do worse than the figures given
// there.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "plasma-palette/plasma_palette.h"
#include "platform/display/terminal/mosaic.h"
#include "tests/support/programs.h"
#include "tests/support/vga_palette.h"

namespace pc::terminal {
namespace {

constexpr int kAcross = 2, kDown = 6;  // the grid every mosaic is measured on

struct Measured {
  double to_average = 0, to_pixels = 0;
  bool all_cells_in_frame_colours = true;
};

Measured Measure(const std::vector<std::uint8_t>& frame, const std::vector<Rgb>& palette, MosaicPattern pattern) {
  const Placement p = FitPicture(80, 24, Aspect::kCrt);
  const int rows = p.height / 2, grid_width = p.width * kAcross, grid_height = rows * kDown;
  MosaicFitter fitter(pattern, ColourMode::kTrueColour, p);
  std::vector<MosaicCell> cells(static_cast<std::size_t>(p.width * rows));
  fitter.Fit(frame, palette, cells);

  // The frame on the grid, both ways, computed here from the pixels.
  std::vector<double> average(static_cast<std::size_t>(grid_width * grid_height) * 3, 0.0);
  std::vector<Rgb> sampled(static_cast<std::size_t>(grid_width * grid_height));
  for (int gy = 0; gy < grid_height; ++gy) {
    for (int gx = 0; gx < grid_width; ++gx) {
      // Part (gx, gy) covers [gx * 320 / W, (gx + 1) * 320 / W) across, in
      // fractions of pixels.
      const double x0 = gx * double(kScreenWidth) / grid_width, x1 = (gx + 1) * double(kScreenWidth) / grid_width;
      const double y0 = gy * double(kScreenHeight) / grid_height, y1 = (gy + 1) * double(kScreenHeight) / grid_height;
      double sum[3] = {0, 0, 0}, area = 0;
      for (int y = static_cast<int>(y0); y < y1; ++y) {
        const double wy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
        for (int x = static_cast<int>(x0); x < x1; ++x) {
          const double w = wy * (std::min<double>(x + 1, x1) - std::max<double>(x, x0));
          const Rgb c = palette[frame[static_cast<std::size_t>(y * kScreenWidth + x)]];
          sum[0] += w * c.r;
          sum[1] += w * c.g;
          sum[2] += w * c.b;
          area += w;
        }
      }
      const std::size_t i = static_cast<std::size_t>(gy * grid_width + gx);
      for (int k = 0; k < 3; ++k) average[3 * i + static_cast<std::size_t>(k)] = sum[k] / area;
      const int sx = (2 * gx + 1) * kScreenWidth / (2 * grid_width),
                sy = (2 * gy + 1) * kScreenHeight / (2 * grid_height);
      sampled[i] = palette[frame[static_cast<std::size_t>(sy * kScreenWidth + sx)]];
    }
  }

  std::set<std::uint32_t> used;
  for (std::uint8_t v : frame) {
    const Rgb c = palette[v];
    used.insert(std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b);
  }
  Measured m;
  const int across = PartsAcross(pattern), down = PartsDown(pattern);
  double to_average = 0, to_pixels = 0;
  for (int cy = 0; cy < rows; ++cy) {
    for (int cx = 0; cx < p.width; ++cx) {
      const MosaicCell& cell = cells[static_cast<std::size_t>(cy * p.width + cx)];
      for (const Rgb& c : {cell.fg, cell.bg}) {
        m.all_cells_in_frame_colours =
            m.all_cells_in_frame_colours && used.count(std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b);
      }
      for (int gy = 0; gy < kDown; ++gy) {
        for (int gx = 0; gx < kAcross; ++gx) {
          const int part = (gy * down / kDown) * across + gx * across / kAcross;
          const Rgb shown = ((cell.bits >> part) & 1) ? cell.fg : cell.bg;
          const std::size_t i = static_cast<std::size_t>((cy * kDown + gy) * grid_width + cx * kAcross + gx);
          const double d[3] = {shown.r - average[3 * i], shown.g - average[3 * i + 1], shown.b - average[3 * i + 2]};
          to_average += d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
          const int e[3] = {shown.r - sampled[i].r, shown.g - sampled[i].g, shown.b - sampled[i].b};
          to_pixels += e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
        }
      }
    }
  }
  const double n = 3.0 * grid_width * grid_height;
  m.to_average = std::sqrt(to_average / n);
  m.to_pixels = std::sqrt(to_pixels / n);
  return m;
}

// The default palette, and the palette plasma-palette loads (in six bits,
// from its own formula: the colours are the frame's input here).
std::vector<Rgb> PaletteOf(const testing_support::ProgramEntry& program) {
  if (&program != &testing_support::PlasmaPalette()) return testing_palette::EightBitColours<Rgb>();
  std::vector<Rgb> colours;
  for (int n = 0; n < 256; ++n) {
    const auto c = plasma_palette::PaletteColour(static_cast<std::uint8_t>(n));
    colours.push_back({Scale6To8(c.r), Scale6To8(c.g), Scale6To8(c.b)});
  }
  return colours;
}

TEST(MosaicOnTheProgramsFrames, NoWorseThanTheFiguresOfTheReadme) {
  struct Case {
    const testing_support::ProgramEntry* program;
    MosaicPattern pattern;
    const char* name;
    double to_average, to_pixels;  // docs/terminal.md's figures, to one decimal
  };
  const Case cases[] = {
      {&testing_support::PlasmaTricks(), MosaicPattern::kHalf, "half blocks", 71.8, 89.0},
      {&testing_support::PlasmaTricks(), MosaicPattern::kQuadrant, "quadrants", 70.6, 88.0},
      {&testing_support::PlasmaTricks(), MosaicPattern::kSextant, "sextants", 65.4, 83.4},
      {&testing_support::PlasmaPalette(), MosaicPattern::kSextant, "sextants", 31.8, 32.0},
      {&testing_support::PlasmaFixed(), MosaicPattern::kSextant, "sextants", 26.9, 34.7},
      {&testing_support::PlasmaArray(), MosaicPattern::kSextant, "sextants", 21.9, 27.6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program->name + " in " + c.name);
    const std::vector<std::uint8_t> frame = testing_support::ScreenAfter(*c.program, 140);
    const Measured m = Measure(frame, PaletteOf(*c.program), c.pattern);
    EXPECT_LE(m.to_average, c.to_average + 0.05);
    EXPECT_LE(m.to_pixels, c.to_pixels + 0.05);
    EXPECT_TRUE(m.all_cells_in_frame_colours);
  }
}

}  // namespace
}  // namespace pc::terminal

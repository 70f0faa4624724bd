// How well each terminal mosaic shows real frames at a terminal size: for
// screenshots of the programs, today's area-averaged half blocks and the
// fitted half-block, quadrant and sextant mosaics are compared on
//  - the share of cells whose two colours lie near a colour of the frame's
//    palette that the frame uses (within 8 in each component), and
//  - the error against the frame scaled down exactly (area average) to a grid
//    of 2 x 6 parts a cell, and against the frame's own pixel at the middle
//    of each part, as the root of the mean squared difference of the
//    components (0 to 255),
// and each is drawn into a PNG, cells of 10 x 18 pixels.
//
//   terminal_mosaic_report COLUMNS ROWS OUT_DIR SHOT.png...
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/display/terminal/mosaic.h"
#include "tests/support/png_reader.h"

namespace {

using namespace pc::terminal;

constexpr int kCellWidth = 10, kCellHeight = 18;
constexpr int kAcross = 2, kDown = 6;  // the grid every mosaic is measured on

bool WriteRgbPng(const std::string& path, int width, int height, const std::vector<Rgb>& pixels) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, reinterpret_cast<png_const_bytep>(pixels.data() + static_cast<std::size_t>(y) *
                                                                             static_cast<std::size_t>(width)));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return true;
}

// A mosaic as the colour of each of its cells' parts on the common grid.
struct Shown {
  int columns = 0, rows = 0;
  std::vector<Rgb> grid;                   // (columns * kAcross) x (rows * kDown)
  std::vector<std::pair<Rgb, Rgb>> pairs;  // per cell, its two colours
};

Shown FromCells(const std::vector<MosaicCell>& cells, MosaicPattern pattern, int columns, int rows) {
  Shown s{columns, rows, std::vector<Rgb>(static_cast<std::size_t>(columns * kAcross * rows * kDown)), {}};
  const int across = PartsAcross(pattern), down = PartsDown(pattern);
  for (int cy = 0; cy < rows; ++cy) {
    for (int cx = 0; cx < columns; ++cx) {
      const MosaicCell& c = cells[static_cast<std::size_t>(cy * columns + cx)];
      s.pairs.push_back({c.bits ? c.fg : c.bg, c.bg});
      for (int gy = 0; gy < kDown; ++gy) {
        for (int gx = 0; gx < kAcross; ++gx) {
          const int part = (gy * down / kDown) * across + gx * across / kAcross;
          s.grid[static_cast<std::size_t>((cy * kDown + gy) * columns * kAcross + cx * kAcross + gx)] =
              ((c.bits >> part) & 1) ? c.fg : c.bg;
        }
      }
    }
  }
  return s;
}

Shown FromAverage(const std::vector<Rgb>& halves, int columns, int rows) {
  Shown s{columns, rows, std::vector<Rgb>(static_cast<std::size_t>(columns * kAcross * rows * kDown)), {}};
  for (int cy = 0; cy < rows; ++cy) {
    for (int cx = 0; cx < columns; ++cx) {
      const Rgb top = halves[static_cast<std::size_t>((2 * cy) * columns + cx)];
      const Rgb bottom = halves[static_cast<std::size_t>((2 * cy + 1) * columns + cx)];
      s.pairs.push_back({top, bottom});
      for (int gy = 0; gy < kDown; ++gy) {
        for (int gx = 0; gx < kAcross; ++gx) {
          s.grid[static_cast<std::size_t>((cy * kDown + gy) * columns * kAcross + cx * kAcross + gx)] =
              gy < kDown / 2 ? top : bottom;
        }
      }
    }
  }
  return s;
}

double ShareNearPalette(const Shown& s, const std::vector<Rgb>& used) {
  const auto near = [&](Rgb c) {
    for (const Rgb& p : used) {
      if (std::abs(c.r - p.r) <= 8 && std::abs(c.g - p.g) <= 8 && std::abs(c.b - p.b) <= 8) return true;
    }
    return false;
  };
  long good = 0;
  for (const auto& [a, b] : s.pairs) good += near(a) && near(b);
  return static_cast<double>(good) / static_cast<double>(s.pairs.size());
}

double Error(const Shown& s, const std::vector<Rgb>& exact) {
  double sum = 0;
  for (std::size_t i = 0; i < exact.size(); ++i) {
    const Rgb a = s.grid[i], b = exact[i];
    sum += (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
  }
  return std::sqrt(sum / (3.0 * static_cast<double>(exact.size())));
}

// The cells drawn as a terminal shows them.
std::vector<Rgb> Render(const Shown& s, MosaicPattern pattern, bool average) {
  const int width = s.columns * kCellWidth, height = s.rows * kCellHeight;
  std::vector<Rgb> out(static_cast<std::size_t>(width * height));
  const int across = average ? 1 : PartsAcross(pattern), down = average ? 2 : PartsDown(pattern);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int cx = x / kCellWidth, cy = y / kCellHeight;
      const int px = (x % kCellWidth) * across / kCellWidth, py = (y % kCellHeight) * down / kCellHeight;
      // The part's colour on the common grid, at the part's first row and column.
      const int gx = px * kAcross / across, gy = py * kDown / down;
      out[static_cast<std::size_t>(y * width + x)] =
          s.grid[static_cast<std::size_t>((cy * kDown + gy) * s.columns * kAcross + cx * kAcross + gx)];
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s COLUMNS ROWS OUT_DIR SHOT.png...\n", argv[0]);
    return 2;
  }
  const int columns = std::atoi(argv[1]), terminal_rows = std::atoi(argv[2]);
  const std::string out_dir = argv[3];
  std::filesystem::create_directories(out_dir);
  const Placement p = FitPicture(columns, terminal_rows, pc::Aspect::kCrt);
  const int rows = p.height / 2;
  std::printf(
      "| frame | mosaic | cells near a palette colour | error to the area average | error to the pixels |\n"
      "|---|---|---|---|---|\n");
  for (int i = 4; i < argc; ++i) {
    const auto png = testing_support::ReadIndexedPng(argv[i]);
    if (!png || png->width != pc::kScreenWidth || png->height != pc::kScreenHeight) {
      std::fprintf(stderr, "%s: not a 320 x 200 indexed PNG\n", argv[i]);
      return 1;
    }
    std::vector<Rgb> palette(256);
    for (std::size_t c = 0; c < png->palette.size() && c < 256; ++c) {
      palette[c] = {png->palette[c][0], png->palette[c][1], png->palette[c][2]};
    }
    std::vector<bool> seen(256);
    std::vector<Rgb> used;
    for (std::uint8_t v : png->pixels) {
      if (!seen[v]) {
        seen[v] = true;
        used.push_back(palette[v]);
      }
    }
    Resampler exact_scale(pc::kScreenWidth, pc::kScreenHeight, p.width * kAcross, rows * kDown);
    std::vector<Rgb> exact(static_cast<std::size_t>(p.width * kAcross * rows * kDown));
    exact_scale.Run(png->pixels, palette, exact);

    // And the frame's own pixel at the middle of each part.
    std::vector<Rgb> sampled(exact.size());
    const int grid_width = p.width * kAcross, grid_height = rows * kDown;
    for (int y = 0; y < grid_height; ++y) {
      for (int x = 0; x < grid_width; ++x) {
        const int sx = (2 * x + 1) * pc::kScreenWidth / (2 * grid_width),
                  sy = (2 * y + 1) * pc::kScreenHeight / (2 * grid_height);
        sampled[static_cast<std::size_t>(y * grid_width + x)] =
            palette[png->pixels[static_cast<std::size_t>(sy * pc::kScreenWidth + sx)]];
      }
    }

    const std::string name = std::filesystem::path(argv[i]).stem().string();
    const auto report = [&](const char* mode, const Shown& s, MosaicPattern pattern, bool average) {
      std::printf("| %s | %s | %.0f %% | %.1f | %.1f |\n", name.c_str(), mode, 100.0 * ShareNearPalette(s, used),
                  Error(s, exact), Error(s, sampled));
      WriteRgbPng(out_dir + "/" + name + "-" + mode + ".png", s.columns * kCellWidth, s.rows * kCellHeight,
                  Render(s, pattern, average));
    };
    Resampler average(pc::kScreenWidth, pc::kScreenHeight, p.width, p.height);
    std::vector<Rgb> halves(static_cast<std::size_t>(p.width * p.height));
    average.Run(png->pixels, palette, halves);
    report("average", FromAverage(halves, p.width, rows), MosaicPattern::kHalf, true);
    for (auto [mode, pattern] : {std::pair{"half", MosaicPattern::kHalf},
                                 {"quadrant", MosaicPattern::kQuadrant},
                                 {"sextant", MosaicPattern::kSextant}}) {
      MosaicFitter fitter(pattern, ColourMode::kTrueColour, p);
      std::vector<MosaicCell> cells(static_cast<std::size_t>(p.width * rows));
      fitter.Fit(png->pixels, palette, cells);
      report(mode, FromCells(cells, pattern, p.width, rows), pattern, false);
    }
  }
  return 0;
}

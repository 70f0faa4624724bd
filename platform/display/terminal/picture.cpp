/*
 * Turns a picture into half-block characters, two pixels to a cell, one above the other.
 * FitPicture gives the size in such pixels, a Resampler averages the source down or up to it, and
 * CellEncoder reduces each pair of pixels to a code in the terminal's colour mode and writes the
 * cells whose code changed. The encoder remembers what it wrote, so Reset has to come before the
 * first Encode and whenever the screen no longer matches. Both classes keep their working buffers
 * between frames.
 */
#include "platform/display/terminal/picture.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/display/terminal/sgr.h"

namespace pc::terminal {

std::vector<Rgb> PaletteColours(const Palette& palette) {
  std::vector<Rgb> colors(palette.size());
  for (std::size_t i = 0; i < palette.size(); ++i) {
    colors[i] = {Scale6To8(palette[i].r), Scale6To8(palette[i].g), Scale6To8(palette[i].b)};
  }
  return colors;
}

// Width counts cells and height counts half cells, so height is always even. With 80 x 24 cells of
// unknown size and the 4:3 shape, the rows allow 24 * 2 * 4 / 3 = 64 columns; the height comes to
// 24 rows, or 48 pixels, and the picture starts at column 8, row 0.
Placement FitPicture(int columns, int rows, Aspect aspect, int cell_width, int cell_height) {
  Placement p;
  p.columns = std::max(columns, 0);
  p.rows = std::max(rows, 0);
  // Without a known cell size, a cell is taken to be twice as high as wide, which makes its two
  // pixels square.
  if (cell_width <= 0 || cell_height <= 0) cell_width = 1, cell_height = 2;
  // Shape as width:height.
  const long w = aspect == Aspect::kCrt ? 4 : 8;
  const long h = aspect == Aspect::kCrt ? 3 : 5;
  const long cw = cell_width, ch = cell_height;
  p.width = static_cast<int>(std::min<long>(p.columns, p.rows * ch * w / (h * cw)));
  // Whole cells: the number of rows nearest to the shape.
  const long cell_rows = (2 * p.width * cw * h + w * ch) / (2 * w * ch);
  // The rounding to the nearest row could go one past the screen, hence the limit.
  p.height = 2 * static_cast<int>(std::min<long>(cell_rows, p.rows));
  // A picture too small for a single row is empty in both directions, so that no code sees a width
  // without a height.
  if (p.height == 0) p.width = 0;
  p.left = (p.columns - p.width) / 2;
  p.top = (p.rows - p.height / 2) / 2;
  return p;
}

// Output pixel j covers source positions [j * source, (j + 1) * source) and
// source pixel i covers [i * out, (i + 1) * out), both in units of 1/out of a
// source pixel. Weights are rounded on the running total, so that each
// output's weights add up to exactly 256.
Resampler::Axis Resampler::MakeAxis(int source, int out) {
  // From 3 source pixels to 2 outputs, output 0 covers pixel 0 whole and half of pixel 1, with
  // weights 171 and 85; output 1 gets 85 and 171 from pixels 1 and 2.
  Axis axis;
  axis.taps.resize(static_cast<std::size_t>(out));
  for (int j = 0; j < out; ++j) {
    const long begin = static_cast<long>(j) * source, end = begin + source;
    Tap& tap = axis.taps[static_cast<std::size_t>(j)];
    tap.first = static_cast<int>(begin / out);
    // All outputs share one weight array; a tap finds its own by offset and count.
    tap.offset = static_cast<int>(axis.weights.size());
    long covered = 0;
    std::uint32_t given = 0;
    for (int i = tap.first; static_cast<long>(i) * out < end; ++i) {
      const long lo = std::max(begin, static_cast<long>(i) * out);
      const long hi = std::min(end, static_cast<long>(i + 1) * out);
      covered += hi - lo;
      // At the last source pixel `covered` equals `source`, so the total ends at exactly 256 and
      // no rounding error is left over.
      const auto total = static_cast<std::uint32_t>((covered * 256 + source / 2) / source);
      axis.weights.push_back(total - given);
      given = total;
      ++tap.count;
    }
  }
  return axis;
}

Resampler::Resampler(int source_width, int source_height, int width, int height)
    : source_width_(source_width),
      source_height_(source_height),
      width_(width),
      height_(height),
      columns_(MakeAxis(source_width, width)),
      rows_(MakeAxis(source_height, height)),
      row_sums_(static_cast<std::size_t>(source_height) * static_cast<std::size_t>(width) * 3) {}

// First across, then down. The sums of the first pass stay unscaled, at most 255 * 256 = 65280 per
// component, so rounding happens only once, at the end of Vertical.
void Resampler::Run(std::span<const Rgb> source, std::span<Rgb> out) {
  for (int y = 0; y < source_height_; ++y) {
    const Rgb* row = source.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(source_width_);
    std::uint32_t* sums = row_sums_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) * 3;
    for (const Tap& tap : columns_.taps) {
      std::uint32_t r = 0, g = 0, b = 0;
      const std::uint32_t* w = columns_.weights.data() + tap.offset;
      const Rgb* p = row + tap.first;
      for (int k = 0; k < tap.count; ++k) {
        r += w[k] * p[k].r;
        g += w[k] * p[k].g;
        b += w[k] * p[k].b;
      }
      *sums++ = r;
      *sums++ = g;
      *sums++ = b;
    }
  }
  Vertical(out);
}

// Looks up each index before weighting, as indices themselves cannot be averaged. The palette must
// have an entry for every index in the frame.
void Resampler::Run(std::span<const std::uint8_t> indices, std::span<const Rgb> palette, std::span<Rgb> out) {
  for (int y = 0; y < source_height_; ++y) {
    const std::uint8_t* row = indices.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(source_width_);
    std::uint32_t* sums = row_sums_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) * 3;
    for (const Tap& tap : columns_.taps) {
      std::uint32_t r = 0, g = 0, b = 0;
      const std::uint32_t* w = columns_.weights.data() + tap.offset;
      const std::uint8_t* p = row + tap.first;
      for (int k = 0; k < tap.count; ++k) {
        const Rgb c = palette[p[k]];
        r += w[k] * c.r;
        g += w[k] * c.g;
        b += w[k] * c.b;
      }
      *sums++ = r;
      *sums++ = g;
      *sums++ = b;
    }
  }
  Vertical(out);
}

// Reads the row sums that Run has just filled, so all source rows must be done before it is
// called. The largest value, 65280 * 256, fits well within 32 bits.
void Resampler::Vertical(std::span<Rgb> out) {
  const std::size_t stride = static_cast<std::size_t>(width_) * 3;
  std::vector<std::uint32_t>& acc = row_acc_;
  acc.resize(stride);
  for (int j = 0; j < height_; ++j) {
    const Tap& tap = rows_.taps[static_cast<std::size_t>(j)];
    std::fill(acc.begin(), acc.end(), 0u);
    for (int k = 0; k < tap.count; ++k) {
      const std::uint32_t w = rows_.weights[static_cast<std::size_t>(tap.offset + k)];
      // A pixel that is barely touched can get a weight rounded to 0; its whole row is then
      // skipped.
      if (w == 0) continue;
      const std::uint32_t* sums = row_sums_.data() + static_cast<std::size_t>(tap.first + k) * stride;
      for (std::size_t i = 0; i < stride; ++i) acc[i] += w * sums[i];
    }
    Rgb* o = out.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(width_);
    for (int x = 0; x < width_; ++x) {
      const std::uint32_t* a = acc.data() + static_cast<std::size_t>(x) * 3;
      // Both passes scale by 256, so the sum is divided by 65536; adding half of that first rounds
      // to nearest, and full white comes out as 255 again.
      o[x] = {static_cast<std::uint8_t>((a[0] + 32768) >> 16), static_cast<std::uint8_t>((a[1] + 32768) >> 16),
              static_cast<std::uint8_t>((a[2] + 32768) >> 16)};
    }
  }
}

// The Linux console is settled by TERM before COLORTERM is looked at, so it gets 16 colours
// whatever the latter says.
ColourMode ColourModeFor(const char* term, const char* colorterm) {
  const std::string_view t = term ? term : "";
  const std::string_view ct = colorterm ? colorterm : "";
  if (t == "linux") return ColourMode::k16;
  if (ct == "truecolor" || ct == "24bit") return ColourMode::kTrueColour;
  return ColourMode::k256;
}

namespace {

constexpr std::uint8_t kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

// The squared distance is enough, since distances are only compared with each other.
int Distance(Rgb a, Rgb b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

int CubeStep(std::uint8_t v) {
  // Nearest of the cube's levels: the midpoints lie at 48, 115, 155, 195, 235.
  if (v < 48) return 0;
  if (v < 115) return 1;
  // From the third level on the steps are 40 apart: 115 to 154 give 2, 155 gives 3, and 255 gives
  // 5, the last level.
  return (v - 35) / 40;
}

constexpr Rgb kBasic16[16] = {{0, 0, 0},     {170, 0, 0},    {0, 170, 0},    {170, 85, 0},
                              {0, 0, 170},   {170, 0, 170},  {0, 170, 170},  {170, 170, 170},
                              {85, 85, 85},  {255, 85, 85},  {85, 255, 85},  {255, 255, 85},
                              {85, 85, 255}, {255, 85, 255}, {85, 255, 255}, {255, 255, 255}};

}  // namespace

// Takes the better of the nearest cube colour and the nearest grey, the cube on a tie. For (100,
// 100, 100) the cube offers 95 at distance 75 and the ramp 98 at distance 12, so the result is 232
// + 9 = 241.
std::uint8_t Nearest256(Rgb c) {
  const int r = CubeStep(c.r), g = CubeStep(c.g), b = CubeStep(c.b);
  const Rgb cube{kCubeLevels[r], kCubeLevels[g], kCubeLevels[b]};
  // The grey ramp: 24 steps of 10 from 8 to 238.
  const int mean = (c.r + c.g + c.b) / 3;
  // Means above the ramp's end would give steps 24 and 25, which do not exist.
  const int step = std::clamp((mean - 3) / 10, 0, 23);
  const auto level = static_cast<std::uint8_t>(8 + 10 * step);
  const Rgb grey{level, level, level};
  if (Distance(c, grey) < Distance(c, cube)) return static_cast<std::uint8_t>(232 + step);
  return static_cast<std::uint8_t>(16 + 36 * r + 6 * g + b);
}

namespace {

// Searches the first `count` colours, so 8 leaves only the dark ones; on a tie the lower index
// stays.
int NearestOf(Rgb c, int count) {
  int best = 0;
  for (int i = 1; i < count; ++i) {
    if (Distance(c, kBasic16[i]) < Distance(c, kBasic16[best])) best = i;
  }
  return best;
}

// The nearest of the 16 and of the dark 8, looked up by the top five bits of
// each component (the middle of each step decides).
struct Basic16Table {
  std::uint8_t all[1 << 15], dark[1 << 15];
  Basic16Table() {
    for (int i = 0; i < (1 << 15); ++i) {
      // Adding 4 puts the sample in the middle of the eight values that share an entry.
      const Rgb c{static_cast<std::uint8_t>((i >> 10) * 8 + 4), static_cast<std::uint8_t>(((i >> 5) & 31) * 8 + 4),
                  static_cast<std::uint8_t>((i & 31) * 8 + 4)};
      all[i] = static_cast<std::uint8_t>(NearestOf(c, 16));
      dark[i] = static_cast<std::uint8_t>(NearestOf(c, 8));
    }
  }
  // Must pack the bits the way the constructor unpacks them: (170, 85, 0) has steps 21, 10 and 0,
  // so its key is 21 * 1024 + 10 * 32 = 21824.
  static int Key(Rgb c) { return (c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3); }
};

// Built on first use, so modes that never ask for 16 colours do not pay for the search over all
// 32768 entries.
const Basic16Table& Table16() {
  static const Basic16Table table;
  return table;
}

}  // namespace

std::uint8_t Nearest16(Rgb c) { return Table16().all[Basic16Table::Key(c)]; }

// The mask keeps the index within the table.
Rgb Basic16(int index) { return kBasic16[index & 15]; }

namespace {

// Cell codes use bits 0 to 48 only, so this value equals none of them and a cell marked with it is
// written at the next Encode.
constexpr std::uint64_t kUnknown = ~std::uint64_t{0};
// The first bit above the two 24-bit colours, so the glyph is part of the comparison too.
constexpr std::uint64_t kLowerHalf = std::uint64_t{1} << 48;

std::uint32_t Pack(Rgb c) { return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b; }

using sgr::Number;
using sgr::Text;

// The worst case of one cell: a cursor move, both colours in full, a glyph.
constexpr std::size_t kMaxCellBytes = 16 + 40 + 3;

}  // namespace

void CellEncoder::Reset(const Placement& placement) {
  placement_ = placement;
  shown_.assign(static_cast<std::size_t>(placement.width) * static_cast<std::size_t>(placement.height / 2), kUnknown);
  // Room for every cell at its longest plus the closing reset. Encode writes without checking
  // bounds, so longer sequences need a larger kMaxCellBytes.
  buffer_.resize(shown_.size() * kMaxCellBytes + 16);
}

// A cell as what it shows: foreground, background and glyph, in the colour
// codes of the mode.
std::uint64_t CellEncoder::CellCode(Rgb top, Rgb bottom) const {
  switch (mode_) {
    case ColourMode::kTrueColour:
      return Pack(top) | std::uint64_t{Pack(bottom)} << 24;
    case ColourMode::k256:
      return Nearest256(top) | std::uint64_t{Nearest256(bottom)} << 24;
    case ColourMode::k16: {
      // The background has only the eight dark colours: a bright lower pixel
      // is drawn as the foreground of the lower half block instead.
      const Basic16Table& table = Table16();
      // Black over white gives 0 and 15: the white cannot be a background, so the cell becomes a
      // lower half block in 15 on 0. If both are bright, the upper keeps its colour and the lower
      // takes the nearest dark one.
      const std::uint8_t t = table.all[Basic16Table::Key(top)], b = table.all[Basic16Table::Key(bottom)];
      if (b < 8) return t | std::uint64_t{b} << 24;
      if (t < 8) return b | std::uint64_t{t} << 24 | kLowerHalf;
      return t | std::uint64_t{table.dark[Basic16Table::Key(bottom)]} << 24;
    }
  }
  return 0;
}

// Expects two rows of pixels per cell row, each as wide as the placement. Cells are recorded as
// shown once they are encoded, so the bytes must reach the terminal or Reset must follow.
int CellEncoder::Encode(std::span<const Rgb> pixels, std::string* out) {
  const int width = placement_.width, cell_rows = placement_.height / 2;
  char* const start = buffer_.data();
  char* p = start;
  int written = 0;
  int cursor_row = -1, cursor_column = -1;
  std::uint32_t fg = ~0u, bg = ~0u;  // what the terminal has now; unknown at first
  for (int row = 0; row < cell_rows; ++row) {
    const Rgb* upper = pixels.data() + static_cast<std::size_t>(2 * row) * static_cast<std::size_t>(width);
    const Rgb* lower = upper + width;
    std::uint64_t* shown = shown_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
    for (int x = 0; x < width; ++x) {
      const std::uint64_t code = CellCode(upper[x], lower[x]);
      // Compared by code and not by colour, so a change too small to alter the terminal's colour
      // costs no output.
      if (code == shown[x]) continue;
      shown[x] = code;
      ++written;
      const int screen_row = placement_.top + row, screen_column = placement_.left + x;
      // A new row gets an absolute move, a gap within a row a relative one: after column 5 the
      // cursor is at 6, so a next cell at 9 needs a move of 3. Neighbouring cells need none.
      if (screen_row != cursor_row) {
        p = Text(p, "\x1b[");
        p = Number(p, static_cast<unsigned>(screen_row + 1));
        *p++ = ';';
        p = Number(p, static_cast<unsigned>(screen_column + 1));
        *p++ = 'H';
      } else if (screen_column != cursor_column) {
        p = Text(p, "\x1b[");
        p = Number(p, static_cast<unsigned>(screen_column - cursor_column));
        *p++ = 'C';
      }
      cursor_row = screen_row;
      // After a cell in the terminal's last column the real cursor may stay put, but the next cell
      // is then on another row and is placed absolutely.
      cursor_column = screen_column + 1;

      const auto f = static_cast<std::uint32_t>(code & 0xFFFFFF);
      const auto b = static_cast<std::uint32_t>((code >> 24) & 0xFFFFFF);
      // Colours stay set between cells, so a run of cells in the same two colours costs only its
      // glyphs.
      if (f != fg || b != bg) {
        p = Text(p, "\x1b[");
        bool first = true;
        if (f != fg) {
          p = sgr::Foreground(p, mode_, f);
          first = false;
        }
        if (b != bg) {
          if (!first) *p++ = ';';
          p = sgr::Background(p, mode_, b);
        }
        *p++ = 'm';
        fg = f;
        bg = b;
      }
      p = Text(p, (code & kLowerHalf) ? "\u2584" : "\u2580");
    }
  }
  // Leaves no colours behind for whatever is written next, which is also why each call starts with
  // both colours unknown. An unchanged frame adds nothing at all.
  if (written) p = Text(p, "\x1b[0m");
  out->append(start, p);
  return written;
}

}  // namespace pc::terminal

#include "platform/display/terminal/mosaic.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string_view>

#include "platform/display/terminal/cursor_motion.h"
#include "platform/display/terminal/quantise.h"
#include "platform/display/terminal/sgr.h"

namespace pc::terminal {

int PartsAcross(MosaicPattern pattern) { return pattern == MosaicPattern::kHalf ? 1 : 2; }
int PartsDown(MosaicPattern pattern) { return pattern == MosaicPattern::kSextant ? 3 : 2; }

char32_t MosaicGlyph(MosaicPattern pattern, std::uint8_t bits) {
  switch (pattern) {
    case MosaicPattern::kHalf: {
      static constexpr char32_t kHalf[4] = {U' ', U'\u2580', U'\u2584', U'\u2588'};
      return kHalf[bits & 3];
    }
    case MosaicPattern::kQuadrant: {
      // Bits: top-left, top-right, bottom-left, bottom-right.
      static constexpr char32_t kQuadrant[16] = {U' ',      U'\u2598', U'\u259D', U'\u2580', U'\u2596', U'\u258C',
                                                 U'\u259E', U'\u259B', U'\u2597', U'\u259A', U'\u2590', U'\u259C',
                                                 U'\u2584', U'\u2599', U'\u259F', U'\u2588'};
      return kQuadrant[bits & 15];
    }
    case MosaicPattern::kSextant: {
      const unsigned v = bits & 63u;
      // The sextant block runs through the patterns in the order of their
      // bits, leaving out the four that older blocks already have.
      if (v == 0) return U' ';
      if (v == 21) return U'\u258C';  // the left column
      if (v == 42) return U'\u2590';  // the right column
      if (v == 63) return U'\u2588';
      return static_cast<char32_t>(0x1FB00 + v - 1 - (v > 21 ? 1 : 0) - (v > 42 ? 1 : 0));
    }
  }
  return U' ';
}

namespace {

constexpr std::uint8_t kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

Rgb Colour256(int index) {
  if (index >= 232) {
    const auto v = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {v, v, v};
  }
  const int i = index - 16;
  return {kCubeLevels[i / 36], kCubeLevels[(i / 6) % 6], kCubeLevels[i % 6]};
}

int Distance(Rgb a, Rgb b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

bool Bright16(Rgb c) { return Nearest16(c) >= 8; }

// The nearest of the eight colours a background can have.
Rgb Dark16(Rgb c) {
  int best = 0;
  for (int i = 1; i < 8; ++i) {
    if (Distance(c, Basic16(i)) < Distance(c, Basic16(best))) best = i;
  }
  return Basic16(best);
}

}  // namespace

// Whether a colour is shown light in monochrome: by its luma.
bool MonoLight(Rgb c) { return 299 * c.r + 587 * c.g + 114 * c.b >= 128000; }

Rgb ShownColour(ColourMode mode, Rgb c) {
  switch (mode) {
    case ColourMode::kTrueColour: return c;
    case ColourMode::k256: return Colour256(Nearest256(c));
    case ColourMode::k16: return Basic16(Nearest16(c));
    case ColourMode::kMono: return MonoLight(c) ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
  }
  return c;
}

MosaicFitter::MosaicFitter(MosaicPattern pattern, ColourMode mode, const Placement& placement)
    : pattern_(pattern),
      mode_(mode),
      columns_(placement.width),
      rows_(placement.height / 2),
      parts_(kScreenWidth, kScreenHeight, std::max(1, columns_ * PartsAcross(pattern)),
             std::max(1, rows_ * PartsDown(pattern))),
      part_means_(static_cast<std::size_t>(parts_.width()) * static_cast<std::size_t>(parts_.height())),
      shown_(256) {
  // Every pixel that a cell covers, also in part.
  const auto range = [](int cells, int source, std::vector<int>* first, std::vector<int>* last) {
    first->resize(static_cast<std::size_t>(cells));
    last->resize(static_cast<std::size_t>(cells));
    for (int c = 0; c < cells; ++c) {
      const int lo = c * source / cells;
      const int hi = ((c + 1) * source + cells - 1) / cells;
      (*first)[static_cast<std::size_t>(c)] = lo;
      (*last)[static_cast<std::size_t>(c)] = std::max(lo + 1, hi);
    }
  };
  range(columns_, kScreenWidth, &first_x_, &last_x_);
  range(rows_, kScreenHeight, &first_y_, &last_y_);
}

void MosaicFitter::Fit(std::span<const std::uint8_t> frame, std::span<const Rgb> palette, std::span<MosaicCell> cells) {
  if (columns_ == 0 || rows_ == 0) return;
  for (std::size_t i = 0; i < 256; ++i) shown_[i] = ShownColour(mode_, palette[i]);
  parts_.Run(frame, palette, part_means_);

  const int across = PartsAcross(pattern_), down = PartsDown(pattern_);
  const int parts = across * down;
  const std::size_t part_stride = static_cast<std::size_t>(parts_.width());
  std::array<std::uint32_t, 256> counts{};
  std::array<std::uint8_t, 257> touched{};  // one more: written before it is counted
  std::array<Rgb, kCandidates> candidates{};
  // Per candidate, its distance to each part; eight lanes, the unused ones 0.
  alignas(32) std::array<std::array<int, 8>, kCandidates> distance{};
  std::array<Rgb, 6> means{};

  for (int cy = 0; cy < rows_; ++cy) {
    for (int cx = 0; cx < columns_; ++cx) {
      // The colours under the cell, the commonest first.
      int distinct = 0;
      for (int y = first_y_[static_cast<std::size_t>(cy)]; y < last_y_[static_cast<std::size_t>(cy)]; ++y) {
        const std::uint8_t* row = frame.data() + static_cast<std::size_t>(y) * kScreenWidth;
        for (int x = first_x_[static_cast<std::size_t>(cx)]; x < last_x_[static_cast<std::size_t>(cx)]; ++x) {
          const std::uint8_t index = row[x];
          // Without a branch: a plasma's colours change from pixel to pixel
          // in no pattern a predictor could follow.
          touched[static_cast<std::size_t>(distinct)] = index;
          distinct += counts[index]++ == 0;
        }
      }
      const auto more = [&](std::uint8_t a, std::uint8_t b) {
        return counts[a] != counts[b] ? counts[a] > counts[b] : a < b;
      };
      const int tried = std::min(distinct, kCandidates);
      if (distinct > tried)
        std::nth_element(touched.begin(), touched.begin() + tried, touched.begin() + distinct, more);
      int k = 0;
      for (int i = 0; i < tried; ++i) {
        const Rgb c = shown_[touched[static_cast<std::size_t>(i)]];
        if (std::find(candidates.begin(), candidates.begin() + k, c) == candidates.begin() + k) {
          candidates[static_cast<std::size_t>(k++)] = c;
        }
      }
      for (int i = 0; i < distinct; ++i) counts[touched[static_cast<std::size_t>(i)]] = 0;

      for (int py = 0; py < down; ++py) {
        const Rgb* row = part_means_.data() + (static_cast<std::size_t>(cy * down + py)) * part_stride +
                         static_cast<std::size_t>(cx * across);
        for (int px = 0; px < across; ++px) means[static_cast<std::size_t>(py * across + px)] = row[px];
      }
      for (int c = 0; c < k; ++c) {
        for (int s = 0; s < parts; ++s) {
          distance[static_cast<std::size_t>(c)][static_cast<std::size_t>(s)] =
              Distance(means[static_cast<std::size_t>(s)], candidates[static_cast<std::size_t>(c)]);
        }
      }
      // The pair with the least squared error over the cell's parts; each
      // part takes the nearer of the two. The error of a part against a
      // colour is, up to the spread inside the part that no choice changes,
      // its area times the distance of its mean to the colour.
      int best_error = std::numeric_limits<int>::max(), best_a = 0, best_b = 0;
      for (int a = 0; a < k; ++a) {
        for (int b = a; b < k; ++b) {
          const auto& da = distance[static_cast<std::size_t>(a)];
          const auto& db = distance[static_cast<std::size_t>(b)];
          int error = 0;
          for (std::size_t s = 0; s < 8; ++s) error += std::min(da[s], db[s]);
          const bool better = error < best_error;
          best_error = better ? error : best_error;
          best_a = better ? a : best_a;
          best_b = better ? b : best_b;
        }
      }
      MosaicCell cell;
      cell.fg = candidates[static_cast<std::size_t>(best_a)];
      cell.bg = candidates[static_cast<std::size_t>(best_b)];
      for (int s = 0; s < parts; ++s) {
        if (distance[static_cast<std::size_t>(best_a)][static_cast<std::size_t>(s)] <
            distance[static_cast<std::size_t>(best_b)][static_cast<std::size_t>(s)]) {
          cell.bits = static_cast<std::uint8_t>(cell.bits | (1u << s));
        }
      }
      const auto all = static_cast<std::uint8_t>((1u << parts) - 1);
      if (pattern_ == MosaicPattern::kHalf) {
        // Half blocks are written as the upper half, its foreground the top
        // and its background the bottom, also in one colour; with 16 colours
        // a bright bottom under a dark top takes the lower half instead.
        const Rgb top = (cell.bits & 1) ? cell.fg : cell.bg, bottom = (cell.bits & 2) ? cell.fg : cell.bg;
        cell = {top, bottom, 1};
        if (mode_ == ColourMode::k16 && Bright16(bottom)) {
          if (!Bright16(top)) cell = {bottom, top, 2};
          else cell.bg = Dark16(bottom);
        }
        cells[static_cast<std::size_t>(cy) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(cx)] = cell;
        continue;
      }
      // One way to write each picture: a cell of one colour is its
      // background.
      if (cell.bits == all) {
        cell.bits = 0;
        cell.bg = cell.fg;
      }
      if (cell.bits == 0) cell.fg = cell.bg;
      if (mode_ == ColourMode::k16 && Bright16(cell.bg)) {
        // The background has only the eight dark colours: a bright one
        // becomes the foreground where it can.
        if (cell.bits == 0) {
          cell.bits = all;
          cell.fg = cell.bg;
          cell.bg = Dark16(cell.bg);
        } else if (!Bright16(cell.fg)) {
          std::swap(cell.fg, cell.bg);
          cell.bits = static_cast<std::uint8_t>(~cell.bits & all);
        } else {
          cell.bg = Dark16(cell.bg);
        }
      }
      cells[static_cast<std::size_t>(cy) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(cx)] = cell;
    }
  }
}

namespace {

constexpr std::uint64_t kUnknown = ~std::uint64_t{0};

using bytes::Text;

char* Utf8(char* p, char32_t c) {
  if (c < 0x80) {
    *p++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *p++ = static_cast<char>(0xC0 | (c >> 6));
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *p++ = static_cast<char>(0xE0 | (c >> 12));
    *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *p++ = static_cast<char>(0xF0 | (c >> 18));
    *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return p;
}

std::uint32_t Pack(Rgb c) { return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b; }

std::uint32_t ColourCode(ColourMode mode, Rgb c) {
  switch (mode) {
    case ColourMode::kTrueColour: return Pack(c);
    case ColourMode::k256: return Nearest256(c);
    case ColourMode::k16: return Nearest16(c);
    case ColourMode::kMono: return MonoLight(c) ? 1 : 0;
  }
  return 0;
}

// A cursor move, both colours in full, a glyph of four bytes.
constexpr std::size_t kMaxCellBytes = CursorMotion::kMaxBytes + 40 + 4;

}  // namespace

void MosaicEncoder::Reset(const Placement& placement) {
  placement_ = placement;
  shown_.assign(static_cast<std::size_t>(placement.width) * static_cast<std::size_t>(placement.height / 2), kUnknown);
  buffer_.resize(shown_.size() * kMaxCellBytes + 16);
}

int MosaicEncoder::Encode(std::span<const MosaicCell> cells, std::string* out) {
  const int width = placement_.width, cell_rows = placement_.height / 2;
  char* const start = buffer_.data();
  char* p = start;
  int written = 0;
  CursorMotion cursor;
  std::uint32_t fg = ~0u, bg = ~0u;
  for (int row = 0; row < cell_rows; ++row) {
    for (int x = 0; x < width; ++x) {
      const std::size_t i =
          static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
      MosaicCell cell = cells[i];
      std::uint32_t f = ColourCode(mode_, cell.fg), b = ColourCode(mode_, cell.bg);
      if (mode_ == ColourMode::kMono) {
        // The glyph's parts in the terminal's foreground on its background,
        // reversed where the parts are dark and the rest light.
        if (f == b) cell.bits = 0;
        f = 0;  // the foreground is the terminal's own: b alone says reverse or not
      }
      const std::uint64_t code = f | std::uint64_t{b} << 24 | std::uint64_t{cell.bits} << 48;
      if (code == shown_[i]) continue;
      shown_[i] = code;
      ++written;
      p = cursor.To(p, placement_.top + row, placement_.left + x);

      // A cell of one colour needs no foreground.
      const bool need_fg = cell.bits != 0 && f != fg;
      if (need_fg || b != bg) {
        p = Text(p, "\x1b[");
        if (need_fg) {
          p = sgr::Foreground(p, mode_, f);
          fg = f;
          if (b != bg) *p++ = ';';
        }
        if (b != bg) {
          p = sgr::Background(p, mode_, b);
          bg = b;
        }
        *p++ = 'm';
      }
      p = Utf8(p, MosaicGlyph(pattern_, cell.bits));
    }
  }
  if (written) p = Text(p, "\x1b[0m");
  out->append(start, p);
  return written;
}

}  // namespace pc::terminal

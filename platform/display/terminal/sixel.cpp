/*
 * Turns a palette-indexed frame into a sixel control string. Encode reduces the frame's colours to
 * registers with MapRegisters, rewrites the pixels as register numbers, scales those with
 * ScaleIndices, and then writes the picture in bands of up to six rows, with one pass over the
 * band for each register present in it. The encoder's vectors are work space kept between calls
 * for their memory; no picture content carries over.
 */
#include "platform/display/terminal/sixel.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/display/terminal/bytes.h"

namespace pc::terminal {

void ScaleIndices(std::span<const std::uint8_t> frame, int width, int height, std::vector<std::uint8_t>* out) {
  out->resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  std::vector<int> source_x(static_cast<std::size_t>(width));
  // Rounds down, so the source column stays below kScreenWidth: at width 800, x = 799 gives 799 *
  // 320 / 800 = 319.
  for (int x = 0; x < width; ++x) source_x[static_cast<std::size_t>(x)] = x * kScreenWidth / width;
  std::uint8_t* o = out->data();
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = frame.data() + static_cast<std::size_t>(y * kScreenHeight / height) * kScreenWidth;
    for (int x = 0; x < width; ++x) *o++ = row[source_x[static_cast<std::size_t>(x)]];
  }
}

namespace {

// Squared distance: it orders colours as the true distance would, without a root.
int Distance(Rgb a, Rgb b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

}  // namespace

RegisterMap MapRegisters(std::span<const std::uint8_t> frame, std::span<const Rgb> palette, int registers) {
  RegisterMap m;
  registers = std::clamp(registers, 1, 256);
  std::array<std::uint32_t, 256> counts{};
  for (std::uint8_t i : frame) ++counts[i];
  std::vector<int> used;
  for (int i = 0; i < 256; ++i) {
    if (counts[static_cast<std::size_t>(i)]) used.push_back(i);
  }
  // Sorted only when colours must be dropped; otherwise registers follow palette order. The stable
  // sort gives equally common colours a fixed order, the lower index first.
  if (static_cast<int>(used.size()) > registers) {
    std::stable_sort(used.begin(), used.end(), [&](int a, int b) {
      return counts[static_cast<std::size_t>(a)] > counts[static_cast<std::size_t>(b)];
    });
  }
  const std::size_t kept = std::min(used.size(), static_cast<std::size_t>(registers));
  for (std::size_t r = 0; r < kept; ++r) {
    m.map[used[r]] = static_cast<std::uint8_t>(r);
    m.colours.push_back(palette[static_cast<std::size_t>(used[r])]);
  }
  for (std::size_t u = kept; u < used.size(); ++u) {
    const Rgb c = palette[static_cast<std::size_t>(used[u])];
    std::size_t best = 0;
    for (std::size_t r = 1; r < kept; ++r) {
      // Strictly less, so a tie stays with the lower register, the commoner colour.
      if (Distance(c, m.colours[r]) < Distance(c, m.colours[best])) best = r;
    }
    m.map[used[u]] = static_cast<std::uint8_t>(best);
  }
  // An empty frame still yields one colour, so callers can rely on register 0.
  if (m.colours.empty()) m.colours.push_back(Rgb{});
  return m;
}

namespace {

using bytes::Number;

// A run of one sixel: repeated with "!" from four on, where it is shorter.
char* Run(char* p, char sixel, unsigned n) {
  // Four is the break-even: "!4x" takes 3 bytes for 4, while "!3x" would save nothing over "xxx".
  if (n >= 4) {
    *p++ = '!';
    p = Number(p, n);
    *p++ = sixel;
  } else {
    while (n--) *p++ = sixel;
  }
  return p;
}

// Colour components are given in whole percents.
unsigned Percent(std::uint8_t v) { return (unsigned{v} * 100u + 127u) / 255u; }

}  // namespace

void SixelEncoder::Encode(std::span<const std::uint8_t> frame, std::span<const Rgb> palette, int width, int height,
                          int registers, std::string* out) {
  if (width <= 0 || height <= 0) return;
  const RegisterMap m = MapRegisters(frame, palette, registers);
  frame_registers_.resize(frame.size());
  // Mapping before scaling costs one lookup per frame pixel, however large the image is.
  for (std::size_t i = 0; i < frame.size(); ++i) frame_registers_[i] = m.map[frame[i]];
  ScaleIndices(frame_registers_, width, height, &scaled_);

  const std::size_t w = static_cast<std::size_t>(width);
  sixels_.assign(m.colours.size() * w, 0);
  // The header with every register defined; each band makes room for itself.
  buffer_.resize(std::max(buffer_.size(), 64 + m.colours.size() * 20));
  char* start = buffer_.data();
  char* p = start;
  // Pixel aspect 1:1, pixels not drawn keep what is there, then the size.
  for (char c : std::string_view("\x1bP0;1;0q\"1;1;")) *p++ = c;
  p = Number(p, static_cast<unsigned>(width));
  *p++ = ';';
  p = Number(p, static_cast<unsigned>(height));
  // The longest definition, "#255;2;100;100;100", is 18 bytes, within the 20 reserved per
  // register.
  for (std::size_t r = 0; r < m.colours.size(); ++r) {
    *p++ = '#';
    p = Number(p, static_cast<unsigned>(r));
    *p++ = ';';
    *p++ = '2';
    for (std::uint8_t v : {m.colours[r].r, m.colours[r].g, m.colours[r].b}) {
      *p++ = ';';
      p = Number(p, Percent(v));
    }
  }

  std::array<int, 256> first{}, last{};
  std::array<std::uint8_t, 256> order{};
  for (int band = 0; band * 6 < height; ++band) {
    // The last band may be short: at height 200, band 33 has 2 rows and its upper bits stay zero.
    const int rows = std::min(6, height - band * 6);
    int present = 0;
    for (int r = 0; r < rows; ++r) {
      const std::uint8_t* row = scaled_.data() + static_cast<std::size_t>(band * 6 + r) * w;
      const auto bit = static_cast<std::uint8_t>(1u << r);
      for (int x = 0; x < width; ++x) {
        const std::uint8_t reg = row[x];
        std::uint8_t& s = sixels_[reg * w + static_cast<std::size_t>(x)];
        if (s == 0) {
          // last is one past the final column, so a register seen at column 0 has last = 1; both
          // zero means not yet seen in this band.
          if (first[reg] == 0 && last[reg] == 0) {
            order[static_cast<std::size_t>(present++)] = reg;
            first[reg] = x;
          }
          first[reg] = std::min(first[reg], x);
          last[reg] = std::max(last[reg], x + 1);
        }
        s = static_cast<std::uint8_t>(s | bit);
      }
    }
    // Each colour: its number, a return, and at most a byte a column (a
    // repeat is never longer than the run it stands for).
    const std::size_t need = static_cast<std::size_t>(present) * (w + 6) + 4;
    if (static_cast<std::size_t>(buffer_.data() + buffer_.size() - p) < need) {
      // Growing may move the buffer, so p is carried over as an offset.
      const std::size_t used = static_cast<std::size_t>(p - start);
      buffer_.resize(std::max(buffer_.size() * 2, used + need));
      start = buffer_.data();
      p = start + used;
    }
    for (int i = 0; i < present; ++i) {
      const std::uint8_t reg = order[static_cast<std::size_t>(i)];
      if (i > 0) *p++ = '$';  // back to the band's start for the next colour
      *p++ = '#';
      p = Number(p, reg);
      std::uint8_t* s = sixels_.data() + reg * w;
      // '?' is a sixel with no pixels set: it steps over the columns left of the register's first
      // one. Columns after its last are not written at all.
      if (first[reg] > 0) p = Run(p, '?', static_cast<unsigned>(first[reg]));
      int x = first[reg];
      while (x < last[reg]) {
        const std::uint8_t v = s[x];
        int n = 1;
        while (x + n < last[reg] && s[x + n] == v) ++n;
        // Bit 0 is the top row: the top two rows set give v = 3, sent as '?' + 3 = 'B'.
        p = Run(p, static_cast<char>('?' + v), static_cast<unsigned>(n));
        x += n;
      }
      // Later bands rely on finding sixels_ all zero; clearing just the touched span restores that
      // without refilling the whole array.
      std::fill(s + first[reg], s + last[reg], std::uint8_t{0});
      first[reg] = last[reg] = 0;
    }
    *p++ = '-';
  }
  *p++ = '\x1b';
  *p++ = '\\';
  out->append(start, p);
}

}  // namespace pc::terminal

/*
 * Maps 8-bit colours to terminal palette indices by least squared RGB distance. The 256-colour
 * match is computed on each call from one cube and one grey candidate. The 16-colour matches are
 * read from tables that the first lookup fills by full search.
 */
#include "platform/display/terminal/quantise.h"

#include <algorithm>

namespace pc::terminal {

namespace {

constexpr std::uint8_t kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

int Distance(Rgb a, Rgb b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

int CubeStep(std::uint8_t v) {
  // Nearest of the cube's levels: the midpoints lie at 48, 115, 155, 195, 235.
  if (v < 48) return 0;
  if (v < 115) return 1;
  // Levels from 95 up are 40 apart, so this rounds to the nearest: 154 gives 2 (135) and 155 gives
  // 3 (175).
  return (v - 35) / 40;
}

constexpr Rgb kBasic16[16] = {{0, 0, 0},     {170, 0, 0},    {0, 170, 0},    {170, 85, 0},
                              {0, 0, 170},   {170, 0, 170},  {0, 170, 170},  {170, 170, 170},
                              {85, 85, 85},  {255, 85, 85},  {85, 255, 85},  {255, 255, 85},
                              {85, 85, 255}, {255, 85, 255}, {85, 255, 255}, {255, 255, 255}};

}  // namespace

std::uint8_t Nearest256(Rgb c) {
  const int r = CubeStep(c.r), g = CubeStep(c.g), b = CubeStep(c.b);
  const Rgb cube{kCubeLevels[r], kCubeLevels[g], kCubeLevels[b]};
  // The grey ramp: 24 steps of 10 from 8 to 238.
  const int mean = (c.r + c.g + c.b) / 3;
  // Rounds the mean to the nearest ramp step; the clamp holds means of 243 and more at step 23,
  // level 238.
  const int step = std::clamp((mean - 3) / 10, 0, 23);
  const auto level = static_cast<std::uint8_t>(8 + 10 * step);
  const Rgb grey{level, level, level};
  // A tie goes to the cube. Grey 128 is 147 from cube level 135 but 0 from ramp step 12, so it
  // becomes 244.
  if (Distance(c, grey) < Distance(c, cube)) return static_cast<std::uint8_t>(232 + step);
  return static_cast<std::uint8_t>(16 + 36 * r + 6 * g + b);
}

namespace {

int NearestOf(Rgb c, int count) {
  int best = 0;
  for (int i = 1; i < count; ++i) {
    // Strictly less, so the lower index wins a tie.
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
      const Rgb c{static_cast<std::uint8_t>((i >> 10) * 8 + 4), static_cast<std::uint8_t>(((i >> 5) & 31) * 8 + 4),
                  static_cast<std::uint8_t>((i & 31) * 8 + 4)};
      all[i] = static_cast<std::uint8_t>(NearestOf(c, 16));
      // The dark colours are the first eight of kBasic16, so a count of 8 limits the search to
      // them.
      dark[i] = static_cast<std::uint8_t>(NearestOf(c, 8));
    }
  }
  static int Key(Rgb c) { return (c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3); }
};

const Basic16Table& Table16() {
  static const Basic16Table table;
  return table;
}

}  // namespace

std::uint8_t Nearest16(Rgb c) { return Table16().all[Basic16Table::Key(c)]; }

std::uint8_t NearestDark16(Rgb c) { return Table16().dark[Basic16Table::Key(c)]; }

// The mask wraps the index into the table: 16 gives colour 0.
Rgb Basic16(int index) { return kBasic16[index & 15]; }

}  // namespace pc::terminal

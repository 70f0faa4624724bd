/*
 * Checks the wave table, the palette writes, the drawing of a frame and the step that runs frame
 * after frame. Palette writes are caught twice, as a raw list of port writes and as the colours a
 * simulated machine ends up holding. Frames from the fast and the plain renderer are compared with
 * a slow 16-bit loop kept in this file, and a few fixed pixel values pin the results down on their
 * own. Two values pass from frame to frame, the frame counter and the accumulator, so a frame can
 * be reproduced only from the pair it started with.
 */
#include "plasma-palette/plasma_palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "platform/pc/machine.h"

namespace plasma_palette {
namespace {

// ---- Sine table ----------------------------------------------------------

TEST(SineTable, CheckRow) {
  const SineTableType t = BuildSineTable();
  // One full wave takes 512 steps around a middle of 1024. Entry 32 is an eighth of a half turn:
  // (sin(pi/8) + 1) * 1024 = 1415.87, which rounds to 1416. Entry 512 closes the wave and equals
  // entry 0.
  const std::pair<int, int> rows[] = {{0, 1024},  {1, 1037},   {2, 1049},   {32, 1416},  {64, 1748},
                                      {76, 1846}, {128, 2048}, {180, 1846}, {256, 1024}, {300, 498},
                                      {332, 202}, {384, 0},    {436, 202},  {511, 1011}, {512, 1024}};
  for (auto [i, v] : rows) EXPECT_EQ(t[i], v) << "entry " << i;
}

TEST(SineTable, SymmetriesAndExtremes) {
  const SineTableType t = BuildSineTable();
  // Half a wave later the sine has the opposite sign, so the two offsets from 1024 cancel. With i
  // = 256 this reaches entry 512, the last one.
  for (int i = 0; i <= 256; ++i) EXPECT_EQ(t[i] + t[i + 256], 2048) << i;
  for (int k = 0; k <= 128; ++k) EXPECT_EQ(t[128 - k], t[128 + k]) << k;
  for (int i = 0; i <= 512; ++i) {
    // Rounding flattens the peaks to five entries. Two steps from the peak the curve is 0.31 below
    // 2048 and rounds back up; three steps away it is 0.69 below and gives 2047.
    const bool top = i >= 126 && i <= 130, bottom = i >= 382 && i <= 386;
    EXPECT_EQ(t[i] == 2048, top) << i;
    EXPECT_EQ(t[i] == 0, bottom) << i;
  }
}

TEST(SineTable, RoundsToNearestRatherThanTruncating) {
  // Truncation would change 255 entries; count how many rounding moved up.
  const SineTableType t = BuildSineTable();
  int rounded_up = 0;
  for (int i = 0; i <= 512; ++i) {
    const double v = (std::sin(i / 512.0 * 2 * 3.14159265358979323846) + 1) * 1024;
    EXPECT_LT(std::abs(t[i] - v), 0.5) << i;
    if (t[i] > static_cast<int>(v)) ++rounded_up;
  }
  EXPECT_EQ(rounded_up, 255);
}

// ---- Palette -------------------------------------------------------------

struct PortWrite {
  std::uint16_t port;
  std::uint8_t value;
};

// Keeps the writes in the order they were made. An entry written twice, or in the wrong order,
// shows in this list but could be lost in the final colours that LoadedPalette returns.
std::vector<PortWrite> RecordSetUpPalette() {
  std::vector<PortWrite> log;
  SetUpPalette([&log](std::uint16_t port, std::uint8_t value) { log.push_back({port, value}); });
  return log;
}

// The palette as the colour registers hold it after the writes.
pc::Palette LoadedPalette() {
  auto machine = std::make_unique<pc::Machine>();
  machine->SetMode(pc::kModeGraphics);
  SetUpPalette([&](std::uint16_t port, std::uint8_t value) { machine->PortOut(port, value); });
  return machine->palette();
}

Colour Entry(const pc::Palette& p, int n) { return {p[n].r, p[n].g, p[n].b}; }

TEST(Palette, WritesEachEntryOnceInBandOrderWithEightWritesPerColour) {
  const std::vector<PortWrite> log = RecordSetUpPalette();
  // 128 calls of 8 writes. This has to be an ASSERT, since the loop below indexes the log up to
  // entry 1023.
  ASSERT_EQ(log.size(), 1024u);

  std::vector<int> order;
  for (std::size_t call = 0; call < 128; ++call) {
    const PortWrite* w = &log[call * 8];
    // index, red, green, blue, then the mirror index and the same three.
    const std::uint16_t ports[8] = {0x3C8, 0x3C9, 0x3C9, 0x3C9, 0x3C8, 0x3C9, 0x3C9, 0x3C9};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(w[k].port, ports[k]) << "call " << call << " write " << k;
    EXPECT_EQ(w[4].value, static_cast<std::uint8_t>(w[0].value + 128)) << call;
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(w[k].value, w[k + 4].value) << call;
    order.push_back(w[0].value);
    order.push_back(w[4].value);
  }
  // The outer step is the position within a band and the inner one the band, so the indices go 0,
  // 16, 32 and so on up to 112, each followed by its mirror 128 higher. The next position then
  // starts again at 1.
  const std::vector<int> first_step = {0, 128, 16, 144, 32, 160, 48, 176, 64, 192, 80, 208, 96, 224, 112, 240};
  EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 16), first_step);
  EXPECT_EQ(std::vector<int>(order.begin() + 16, order.begin() + 20), (std::vector<int>{1, 129, 17, 145}));
  // 256 indices were collected, so 256 different ones mean that none was repeated or left out.
  EXPECT_EQ(std::set<int>(order.begin(), order.end()).size(), 256u);

  for (const PortWrite& w : log) {
    if (w.port == 0x3C9) {
      EXPECT_LE(w.value, 60);
    }
  }
}

TEST(Palette, EntriesAndBandJoins) {
  const pc::Palette p = LoadedPalette();
  // Entry 15 is the end of the first band: red has climbed 15 * 4 = 60 while blue has dropped from
  // 32 by 15 * 2 to 2. Entry 23 is 7 steps into the second band: red 60 - 28 = 32, green 28.
  const std::pair<int, Colour> entries[] = {{0, {0, 0, 32}},   {15, {60, 0, 2}},  {16, {60, 0, 0}}, {23, {32, 28, 0}},
                                            {119, {0, 0, 14}}, {127, {0, 0, 30}}, {255, {0, 0, 30}}};
  for (auto [n, c] : entries) EXPECT_EQ(Entry(p, n), c) << "entry " << n;

  const std::pair<int, Colour> joins[] = {{31, {0, 60, 0}},  {47, {0, 60, 60}}, {63, {60, 60, 60}},
                                          {79, {60, 0, 60}}, {95, {60, 0, 0}},  {111, {0, 0, 0}}};
  for (auto [n, c] : joins) {
    EXPECT_EQ(Entry(p, n), c) << "entry " << n;
    EXPECT_EQ(Entry(p, n + 1), c) << "entry " << n + 1;
  }
  // The two joins that step by 2 in blue.
  EXPECT_EQ(Entry(p, 15).b, 2);
  EXPECT_EQ(Entry(p, 16).b, 0);
  EXPECT_EQ(Entry(p, 127).b, 30);
  EXPECT_EQ(Entry(p, 128).b, 32);

  // The upper half repeats the lower, which is why entry 128 above has the blue of entry 0.
  for (int n = 0; n < 128; ++n) EXPECT_EQ(Entry(p, n + 128), Entry(p, n)) << n;
  for (int n = 0; n < 256; ++n) EXPECT_EQ(Entry(p, n), PaletteColour(static_cast<std::uint8_t>(n))) << n;
}

TEST(Palette, RampsStepBy4ExceptTheBlueOfTheFirstAndLastBand) {
  const pc::Palette p = LoadedPalette();
  for (int band = 0; band < kBands; ++band) {
    // Starts at 1 so that both entries lie in the same band; the joins between bands follow other
    // rules and are checked in the test above.
    for (int i = 1; i < kBandLength; ++i) {
      const Colour a = Entry(p, 16 * band + i - 1), b = Entry(p, 16 * band + i);
      const int dr = std::abs(a.r - b.r), dg = std::abs(a.g - b.g), db = std::abs(a.b - b.b);
      const bool blue_ramp = band == 0 || band == 7;
      EXPECT_TRUE(dr == 0 || dr == 4) << band << "/" << i;
      EXPECT_TRUE(dg == 0 || dg == 4) << band << "/" << i;
      if (blue_ramp) {
        EXPECT_EQ(db, 2) << band << "/" << i;
      } else {
        EXPECT_TRUE(db == 0 || db == 4) << band << "/" << i;
      }
    }
  }
}

// ---- Frames --------------------------------------------------------------

// The frame loop step by step as a 16-bit machine runs it: a column counter
// from 320 down, the row terms once per row, six terms per pixel and the
// frame ending on the offset alone. `trace` receives the accumulator after
// every pixel.
std::uint16_t ReferenceFrame(const SineTableType& t, std::uint16_t f, std::uint16_t acc, std::uint8_t b, pc::Surface& s,
                             std::vector<std::uint16_t>* trace = nullptr) {
  // Arithmetic on 16-bit operands is done in a wider type, so every result that must wrap like a
  // 16-bit register is cut back here.
  const auto u = [](unsigned v) { return static_cast<std::uint16_t>(v); };
  const auto at = [&t](std::uint16_t index) -> std::uint16_t { return t[index & 511]; };
  // The port byte replaces the low byte and the high byte survives: 40960 (0xA000) with port byte
  // 0x9C gives 0xA09C.
  acc = u((acc & 0xFF00u) | b);
  std::uint16_t offset = 0, r = 0;
  for (;;) {
    const std::uint16_t row_sum =
        u(at(u(4u * u(2u * f + r))) + at(u(8u * u((f >> 1) + r))) + at(u(u(4u * f + r) >> 1)));
    for (std::uint16_t c = 320;;) {
      // The sum must wrap before the shift, or a carry out of bit 15 would come back as bit 11 of
      // the accumulator. After the shift the accumulator is at most 65535 >> 5 = 2047.
      const std::uint16_t sum =
          u(acc + at(u(4u * u((f >> 2) + c))) + at(u(2u * u(2u * f + c))) + at(u(u((f >> 1) + c) >> 1)) + row_sum);
      acc = u(sum >> 5);
      // The pixel keeps the low byte, but the full accumulator goes on into the next sum.
      s[offset] = static_cast<std::uint8_t>(acc);
      if (trace) trace->push_back(acc);
      offset = u(offset + 1);
      // Tested before the column counter, so the last pixel returns at once and no row 200 is
      // begun.
      if (offset == 64000) return acc;
      c = u(c - 1);
      // The counter takes the values 320 down to 1; column 0 is never looked up.
      if (c == 0) break;
    }
    r = u(r + 1);
  }
}

std::vector<int> Head(const pc::Surface& s, int n) { return std::vector<int>(s.begin(), s.begin() + n); }

TEST(DrawFrame, WorkedExample) {
  const SineTableType t = BuildSineTable();
  pc::Surface s{};
  const std::uint16_t after_first = DrawFrame(t, 2, kAccumulatorStart, 0x9C, s);
  // The first two accumulators are 1549 and 314, whose low bytes are 1549 - 1536 = 13 and 314 -
  // 256 = 58.
  EXPECT_EQ(Head(s, 6), (std::vector<int>{13, 58, 21, 22, 23, 25}));
  EXPECT_EQ(after_first, 242);
  EXPECT_EQ(std::count_if(s.begin(), s.end(), [](std::uint8_t v) { return v > 127; }), 32662);

  // 242 has a zero high byte, so this frame starts from the port byte alone, 0x9C = 156, and the
  // large first value of frame 2 does not return.
  const std::uint16_t after_second = DrawFrame(t, 4, after_first, 0x9C, s);
  EXPECT_EQ(Head(s, 6), (std::vector<int>{21, 27, 29, 31, 32, 34}));
  EXPECT_LT(after_second, 400);
}

TEST(DrawFrame, PortByteSetsTheFirstPixelOnly) {
  const SineTableType t = BuildSineTable();
  const std::pair<std::uint8_t, int> cases[] = {{0x00, 1544}, {0x9C, 1549}, {0xFF, 1552}};
  for (auto [b, first] : cases) {
    pc::Surface s{};
    std::vector<std::uint16_t> trace;
    ReferenceFrame(t, 2, kAccumulatorStart, b, s, &trace);
    EXPECT_EQ(trace[0], first) << int{b};
    EXPECT_EQ(trace[1], 314) << int{b};
    // Six entries of at most 2048 add up to 12288, so after 314 the next value is at most (314 +
    // 12288) >> 5 = 393, and later ones stay below 400 too. The port bytes' difference of 8 in the
    // first pixel has already vanished in the second, where the shift divides it by 32.
    EXPECT_LT(*std::max_element(trace.begin() + 2, trace.end()), 400) << int{b};

    pc::Surface fast{};
    DrawFrame(t, 2, kAccumulatorStart, b, fast);
    EXPECT_EQ(fast[0], first & 0xFF) << int{b};
    EXPECT_EQ(fast[1], 314 & 0xFF) << int{b};
  }
}

TEST(DrawFrame, MatchesTheStepByStepLoop) {
  const SineTableType real = BuildSineTable();
  // A table of any 16-bit values makes the sums wrap.
  SineTableType noise{};
  std::mt19937 gen(7);
  for (auto& v : noise) v = static_cast<std::uint16_t>(gen());

  struct Case {
    const SineTableType* table;
    std::uint16_t frame, accumulator;
    std::uint8_t port;
  };
  const Case cases[] = {
      {&real, 2, kAccumulatorStart, 0x9C},
      {&real, 4, 0x00F2, 0x9C},
      {&real, 0, 0x01FF, 0x81},
      {&real, 65534, 0x0100, 0x00},
      {&real, 1234, 0xFFFF, 0xFF},
      {&real, 32768, 0x0042, 0x1C},
      {&real, 6, 0x0133, 0x2A},
      {&real, 4094, 0x00F0, 0x9C},
      {&noise, 2, kAccumulatorStart, 0x9C},
      {&noise, 65000, 0xFFFF, 0x01},
  };
  for (const Case& c : cases) {
    auto expected = std::make_unique<pc::Surface>();
    auto actual = std::make_unique<pc::Surface>();
    // The two surfaces start with different bytes, so a pixel that one of the renderers fails to
    // write makes the comparison fail.
    expected->fill(0xAA);
    actual->fill(0x55);
    const std::uint16_t want = ReferenceFrame(*c.table, c.frame, c.accumulator, c.port, *expected);
    const std::uint16_t got = DrawFrame(*c.table, c.frame, c.accumulator, c.port, *actual);
    EXPECT_EQ(got, want) << "frame " << c.frame;
    EXPECT_TRUE(*actual == *expected) << "frame " << c.frame << " accumulator " << c.accumulator;
    // The plain C++ form of the same steps, which other processors run.
    actual->fill(0x55);
    EXPECT_EQ(DrawFramePlain(*c.table, c.frame, c.accumulator, c.port, *actual), want) << "frame " << c.frame;
    EXPECT_TRUE(*actual == *expected) << "plain, frame " << c.frame << " accumulator " << c.accumulator;
  }
}

TEST(DrawFrame, NeverReadsTheLastTableEntry) {
  const SineTableType real = BuildSineTable();
  SineTableType poisoned = real;
  // In the real table entries 0 and 512 are both 1024, so an index of 512 that failed to wrap to 0
  // would go unnoticed. The changed entry makes such a read visible.
  poisoned[512] = 0xFFFF;
  auto a = std::make_unique<pc::Surface>();
  auto b = std::make_unique<pc::Surface>();
  for (std::uint16_t f : {2, 128, 256, 510, 65534}) {
    EXPECT_EQ(DrawFrame(real, f, 0x0155, 0x9C, *a), DrawFrame(poisoned, f, 0x0155, 0x9C, *b)) << f;
    EXPECT_TRUE(*a == *b) << f;
  }
}

// ---- The loop ------------------------------------------------------------

TEST(Step, CarriesTheFrameAndAccumulatorAcrossFrames) {
  const SineTableType t = BuildSineTable();
  auto s = std::make_unique<pc::Surface>();
  LoopState state;
  EXPECT_EQ(state.frame, 0);
  EXPECT_EQ(state.accumulator, 40960);

  ASSERT_TRUE(Step(t, state, 0x9C, *s));
  // The counter moves on by 2 before the drawing, so the first frame is drawn with 2 and gives the
  // same 242 and the same first pixels as the worked example.
  EXPECT_EQ(state.frame, 2);
  EXPECT_EQ(state.accumulator, 242);
  EXPECT_EQ(Head(*s, 6), (std::vector<int>{13, 58, 21, 22, 23, 25}));

  ASSERT_TRUE(Step(t, state, 0x9C, *s));
  EXPECT_EQ(state.frame, 4);
  EXPECT_EQ(Head(*s, 6), (std::vector<int>{21, 27, 29, 31, 32, 34}));
}

TEST(Step, OnlyEscMakeStopsAndThenNothingIsDrawn) {
  const SineTableType t = BuildSineTable();
  auto s = std::make_unique<pc::Surface>();
  for (int b = 0; b < 256; ++b) {
    LoopState state{100, 0x01F0};
    s->fill(0xEE);
    const bool go_on = Step(t, state, static_cast<std::uint8_t>(b), *s);
    EXPECT_EQ(go_on, b != 1) << b;
    // The counter is expected to advance for the stopping key as well, and 0x81, the release of
    // Esc, must go on like other bytes.
    EXPECT_EQ(state.frame, 102) << b;
    if (!go_on) {
      // The port byte is merged in even though nothing is drawn: 0x01F0 keeps its high byte and
      // takes 0x01 as its low byte.
      EXPECT_EQ(state.accumulator, 0x0101);
      EXPECT_TRUE(std::all_of(s->begin(), s->end(), [](std::uint8_t v) { return v == 0xEE; }));
    }
  }
}

TEST(Step, FrameCounterWrapsAfterFrame32767) {
  const SineTableType t = BuildSineTable();
  // Frame n uses f = 2n mod 65536: frame 32767 leaves 65534 behind.
  LoopState state{65534, 0x0123};
  auto s = std::make_unique<pc::Surface>();
  auto expected = std::make_unique<pc::Surface>();
  // 65534 + 2 wraps to 0, so the expected picture is the one for counter 0 with the same
  // accumulator and port byte.
  const std::uint16_t acc = DrawFrame(t, 0, 0x0123, 0x9C, *expected);
  ASSERT_TRUE(Step(t, state, 0x9C, *s));
  EXPECT_EQ(state.frame, 0);
  EXPECT_EQ(state.accumulator, acc);
  EXPECT_TRUE(*s == *expected);
  ASSERT_TRUE(Step(t, state, 0x9C, *s));
  EXPECT_EQ(state.frame, 2);
}

}  // namespace
}  // namespace plasma_palette

#include "plasma-palette/bracketed.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace plasma_palette::bracketed {
namespace {

// The port bytes of a run: mostly the release of Enter, with presses and
// releases of other keys between, and now and then a byte that puts the
// high bit into the first pixel's sum.
std::uint8_t PortByte(std::mt19937& gen) {
  const std::uint8_t bytes[] = {0x9C, 0x9C, 0x9C, 0x1C, 0x39, 0xB9, 0x00, 0xFF, 0x81, 0x2A, 0xAA, 0x7F};
  return bytes[gen() % (sizeof bytes)];
}

// 70000 frames, past the wrap of the frame counter (at frame 32768), each
// carrying the running value into the next as the program does: the
// renderer draws every byte the program's loop draws and leaves the same
// value.
TEST(Bracketed, DrawsWhatTheProgramDrawsFor70000Frames) {
  const SineTableType table = BuildSineTable();
  auto want = std::make_unique<pc::Surface>();
  auto got = std::make_unique<pc::Surface>();
  std::mt19937 gen(18);
  LoopState state;
  std::uint16_t accumulator = state.accumulator;
  UnsettledPixels(true);
  for (int n = 1; n <= 70000; ++n) {
    const std::uint8_t port = PortByte(gen);
    const std::uint16_t frame = static_cast<std::uint16_t>(2 * n);
    const std::uint16_t a = plasma_palette::DrawFrame(table, frame, state.accumulator, port, *want);
    const std::uint16_t b = DrawFrame(table, frame, accumulator, port, *got);
    ASSERT_EQ(b, a) << "frame " << n;
    ASSERT_TRUE(*got == *want) << "frame " << n;
    state.accumulator = a;
    accumulator = b;
  }
  // The bounds leave some pixels to the settling in order, and not many.
  const int unsettled = UnsettledPixels(true);
  EXPECT_GT(unsettled, 70000);
  EXPECT_LT(unsettled, 70000 * 200);
}

// The plain form of the bounds, and spans drawn apart and joined as the
// cores of the multi-core benchmark join them.
TEST(Bracketed, PlainFormAndSpansDrawWhatTheProgramDraws) {
  const SineTableType table = BuildSineTable();
  auto want = std::make_unique<pc::Surface>();
  auto got = std::make_unique<pc::Surface>();
  std::mt19937 gen(7);
  std::uint16_t accumulator = kAccumulatorStart;
  for (int n = 1; n <= 300; ++n) {
    const std::uint8_t port = PortByte(gen);
    const auto frame = static_cast<std::uint16_t>(2 * n + 40000);
    const std::uint16_t a = plasma_palette::DrawFrame(table, frame, accumulator, port, *want);
    got->fill(0xEE);
    ASSERT_EQ(DrawFramePlain(table, frame, accumulator, port, *got), a) << n;
    ASSERT_TRUE(*got == *want) << "plain, frame " << n;

    // Four spans of 50 rows, each drawn without the value before it.
    got->fill(0xEE);
    const FrameTerms terms = TermsOf(table, frame);
    ASSERT_TRUE(terms.bounded);
    std::uint16_t last = DrawFirstBlock(terms, accumulator, port, *got);
    const int bounds[] = {32, 16000, 32000, 48000, 64000};
    Span spans[4];
    for (int s = 0; s < 4; ++s) spans[s] = DrawSpan(terms, bounds[s], bounds[s + 1], nullptr, *got);
    for (int s = 0; s < 4; ++s) last = SettleHead(terms, bounds[s], spans[s], last, *got);
    ASSERT_EQ(last, a) << n;
    ASSERT_TRUE(*got == *want) << "spans, frame " << n;
    accumulator = a;
  }
}

// The frame as written down plainly, apart from both renderers: for each
// pixel in order, a 16-bit sum of the running value and six look-ups (three
// that follow the column counter, running from 320 down to 1, and three that
// follow the row), shifted right by 5.
std::uint16_t StraightFrame(const SineTableType& t, std::uint16_t f, std::uint16_t running, std::uint8_t port,
                            pc::Surface& s) {
  const auto w = [](unsigned v) { return static_cast<std::uint16_t>(v & 0xFFFFu); };
  const auto look = [&t](unsigned index) -> unsigned { return t[index % 512]; };
  std::uint16_t value = w((running & 0xFF00u) + port);
  for (unsigned y = 0; y < 200; ++y) {
    const unsigned row = look(w(4 * w(2 * f + y))) + look(w(8 * w(f / 2 + y))) + look(w(4 * f + y) / 2);
    for (unsigned x = 0; x < 320; ++x) {
      const unsigned c = 320 - x;
      const unsigned column = look(w(4 * w(f / 4 + c))) + look(w(2 * w(2 * f + c))) + look(w(f / 2 + c) / 2);
      value = static_cast<std::uint16_t>(w(value + column + row) >> 5);
      s[y * 320 + x] = static_cast<std::uint8_t>(value & 0xFF);
    }
  }
  return value;
}

// Long runs of frames, each from the value the frame before left and a port
// byte of any value, from frame counters all over their range: the
// renderer, its plain form and its spans draw what the plain loop draws.
TEST(Bracketed, DrawsWhatThePlainLoopDrawsOverLongRunsOfRandomPortBytes) {
  const SineTableType table = BuildSineTable();
  auto want = std::make_unique<pc::Surface>();
  auto got = std::make_unique<pc::Surface>();
  std::mt19937 gen(2024);
  for (int run = 0; run < 6; ++run) {
    // Runs that start anywhere, two of them across the wrap of the counter.
    const std::uint16_t start =
        run < 2 ? static_cast<std::uint16_t>(65536 - 2 * (1 + run * 100)) : static_cast<std::uint16_t>(gen() & 0xFFFE);
    std::uint16_t running = run == 0 ? kAccumulatorStart : static_cast<std::uint16_t>(gen());
    std::uint16_t plain = running;
    for (int n = 0; n < 800; ++n) {
      const auto frame = static_cast<std::uint16_t>(start + 2 * n);
      const auto port = static_cast<std::uint8_t>(gen());
      const std::uint16_t expected = StraightFrame(table, frame, running, port, *want);
      got->fill(0xEE);
      ASSERT_EQ(DrawFrame(table, frame, running, port, *got), expected) << "frame " << frame << " run " << run;
      ASSERT_TRUE(*got == *want) << "frame " << frame << " run " << run;
      got->fill(0xEE);
      ASSERT_EQ(DrawFramePlain(table, frame, plain, port, *got), expected) << "plain, frame " << frame;
      ASSERT_TRUE(*got == *want) << "plain, frame " << frame;
      if (n % 100 == 0) {
        // Spans of uneven lengths, each drawn without the value before it.
        got->fill(0xEE);
        const FrameTerms terms = TermsOf(table, frame);
        ASSERT_TRUE(terms.bounded);
        std::uint16_t last = DrawFirstBlock(terms, running, port, *got);
        const int bounds[] = {32, 320, 6400, 6432, 40000, 64000};
        Span spans[5];
        for (int k = 0; k < 5; ++k) spans[k] = DrawSpan(terms, bounds[k], bounds[k + 1], nullptr, *got);
        for (int k = 0; k < 5; ++k) last = SettleHead(terms, bounds[k], spans[k], last, *got);
        ASSERT_EQ(last, expected) << "spans, frame " << frame;
        ASSERT_TRUE(*got == *want) << "spans, frame " << frame;
      }
      running = plain = expected;
    }
  }
}

// Spans that start where the bounds leave the first pixels open: those are
// settled from the value of the pixel before, once it is known.
TEST(Bracketed, ASpanWhoseFirstPixelsAreOpenIsSettledFromThePixelBefore) {
  const SineTableType table = BuildSineTable();
  auto want = std::make_unique<pc::Surface>();
  auto got = std::make_unique<pc::Surface>();
  auto scratch = std::make_unique<pc::Surface>();
  std::mt19937 gen(5);
  int found = 0;
  for (std::uint16_t frame = 2; found < 12 && frame < 4000; frame = static_cast<std::uint16_t>(frame + 2)) {
    const FrameTerms terms = TermsOf(table, frame);
    for (int begin = 64; begin < 64000 && found < 12; begin += 32) {
      // A block whose first pixels are open, and the span from it open too
      // (at the start of a row the span goes by rows, which it may not be).
      if (DrawSpan(terms, begin, begin + 32, nullptr, *scratch).head_end == begin) continue;
      if (DrawSpan(terms, begin, 64000, nullptr, *scratch).head_end == begin) continue;
      ++found;
      const auto running = static_cast<std::uint16_t>(gen());
      const auto port = static_cast<std::uint8_t>(gen());
      const std::uint16_t expected = StraightFrame(table, frame, running, port, *want);
      got->fill(0xEE);
      std::uint16_t last = DrawFirstBlock(terms, running, port, *got);
      const Span first = DrawSpan(terms, 32, begin, nullptr, *got);
      const Span open = DrawSpan(terms, begin, 64000, nullptr, *got);
      ASSERT_GT(open.head_end, begin);
      last = SettleHead(terms, 32, first, last, *got);
      last = SettleHead(terms, begin, open, last, *got);
      ASSERT_EQ(last, expected) << "frame " << frame << " from " << begin;
      ASSERT_TRUE(*got == *want) << "frame " << frame << " from " << begin;
    }
  }
  EXPECT_EQ(found, 12);
}

// A table whose sums can pass 16 bits: the bounds would not hold, and the
// frame is the program's own.
TEST(Bracketed, UnboundedTablesAreDrawnByTheProgramsLoop) {
  SineTableType noise{};
  std::mt19937 gen(3);
  for (auto& v : noise) v = static_cast<std::uint16_t>(gen());
  EXPECT_FALSE(TermsOf(noise, 2).bounded);
  auto want = std::make_unique<pc::Surface>();
  auto got = std::make_unique<pc::Surface>();
  EXPECT_EQ(DrawFrame(noise, 2, 0xFFFF, 0x9C, *got), plasma_palette::DrawFrame(noise, 2, 0xFFFF, 0x9C, *want));
  EXPECT_TRUE(*got == *want);
}

}  // namespace
}  // namespace plasma_palette::bracketed

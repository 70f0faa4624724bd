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

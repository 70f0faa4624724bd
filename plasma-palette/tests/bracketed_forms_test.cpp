// Every form of the bracketed renderer's bounds against the program's own
// loop, over 70000 frames with varied port bytes (in seven parts of 10000
// frames, which the test runner can run side by side; each part first runs
// the program's loop up to its first frame, for the accumulator there).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "plasma-palette/bracketed.h"

namespace plasma_palette::bracketed {
namespace {

constexpr int kFramesAPart = 10000;

// The port byte of frame n: mostly the release of Enter, with presses and
// releases of other keys, and bytes that put the high bit into the first
// pixel's sum.
std::uint8_t PortByteOf(int n) {
  const std::uint8_t bytes[] = {0x9C, 0x9C, 0x9C, 0x1C, 0x39, 0xB9, 0x00, 0xFF, 0x81, 0x2A, 0xAA, 0x7F, 0x9C};
  return bytes[(static_cast<unsigned>(n) * 2654435761u >> 7) % sizeof bytes];
}

class BracketedForms : public testing::TestWithParam<int> {};

TEST_P(BracketedForms, EveryFormDrawsWhatTheProgramDraws) {
  std::vector<video::VectorForm> forms = {video::VectorForm::kPlain};
  for (video::VectorForm form : kForms) {
    if (video::FormSupported(form)) forms.push_back(form);
  }
  const SineTableType table = BuildSineTable();
  auto want = std::make_unique<pc::Surface>();
  auto got = std::make_unique<pc::Surface>();
  const int first = 1 + GetParam() * kFramesAPart;
  std::uint16_t accumulator = kAccumulatorStart;
  for (int n = 1; n < first; ++n) {
    accumulator =
        plasma_palette::DrawFrame(table, static_cast<std::uint16_t>(2 * n), accumulator, PortByteOf(n), *want);
  }
  for (int n = first; n < first + kFramesAPart; ++n) {
    const auto frame = static_cast<std::uint16_t>(2 * n);  // wraps at n = 32768
    const std::uint16_t a = plasma_palette::DrawFrame(table, frame, accumulator, PortByteOf(n), *want);
    for (video::VectorForm form : forms) {
      got->fill(0xEE);
      ASSERT_EQ(DrawFrameWith(form, table, frame, accumulator, PortByteOf(n), *got), a)
          << video::FormName(form) << ", frame " << n;
      ASSERT_TRUE(*got == *want) << video::FormName(form) << ", frame " << n;
    }
    accumulator = a;
  }
}

INSTANTIATE_TEST_SUITE_P(SeventyThousandFrames, BracketedForms, testing::Range(0, 7));

// Spans drawn apart in each form and joined in order, as the cores of the
// several-core renderer join them, with span bounds that fall anywhere in a
// row.
TEST(BracketedFormSpans, SpansOfEveryFormJoinToTheProgramsFrame) {
  std::vector<video::VectorForm> forms = {video::VectorForm::kPlain};
  for (video::VectorForm form : kForms) {
    if (video::FormSupported(form)) forms.push_back(form);
  }
  const SineTableType table = BuildSineTable();
  auto want = std::make_unique<pc::Surface>();
  auto got = std::make_unique<pc::Surface>();
  const std::vector<int> bounds = {32, 320, 9600, 9632, 21760, 42688, 64000};
  std::uint16_t accumulator = kAccumulatorStart;
  for (int n = 1; n <= 200; ++n) {
    const auto frame = static_cast<std::uint16_t>(2 * n + 20000);
    const std::uint16_t a = plasma_palette::DrawFrame(table, frame, accumulator, PortByteOf(n), *want);
    const FrameTerms terms = TermsOf(table, frame);
    ASSERT_TRUE(terms.bounded);
    for (video::VectorForm form : forms) {
      got->fill(0xEE);
      std::uint16_t last = DrawFirstBlock(terms, accumulator, PortByteOf(n), *got);
      std::vector<Span> spans;
      for (std::size_t s = 0; s + 1 < bounds.size(); ++s) {
        spans.push_back(DrawSpanWith(form, terms, bounds[s], bounds[s + 1], nullptr, *got));
      }
      for (std::size_t s = 0; s < spans.size(); ++s) last = SettleHead(terms, bounds[s], spans[s], last, *got);
      ASSERT_EQ(last, a) << video::FormName(form) << ", frame " << n;
      ASSERT_TRUE(*got == *want) << video::FormName(form) << ", frame " << n;
    }
    accumulator = a;
  }
}

// Tables of random entries as large as the bounds allow (six entries a
// pixel, with a value of up to 2047, within 16 bits), so that the values run
// over the whole of 0..2047 and the undecided pixels come in every pattern of
// remainders, the rare ones near the edge of the bounds included.
TEST(BracketedFormsOnLargeTables, EveryFormDrawsWhatTheProgramDraws) {
  std::vector<video::VectorForm> forms = {video::VectorForm::kPlain};
  for (video::VectorForm form : kForms) {
    if (video::FormSupported(form)) forms.push_back(form);
  }
  auto want = std::make_unique<pc::Surface>();
  auto got = std::make_unique<pc::Surface>();
  std::uint32_t seed = 12345;
  const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int t = 0; t < 12; ++t) {
    SineTableType table{};
    const unsigned top = (65535 - 2047) / 6, floor = t % 3 == 0 ? 0 : top - 400 * static_cast<unsigned>(t);
    for (auto& v : table) v = static_cast<std::uint16_t>(floor + (next() >> 8) % (top - floor + 1));
    std::uint16_t accumulator = static_cast<std::uint16_t>(next());
    for (int n = 1; n <= 60; ++n) {
      const auto frame = static_cast<std::uint16_t>(next());
      const auto port = static_cast<std::uint8_t>(next() >> 24);
      ASSERT_TRUE(TermsOf(table, frame).bounded) << "table " << t;
      const std::uint16_t a = plasma_palette::DrawFrame(table, frame, accumulator, port, *want);
      for (video::VectorForm form : forms) {
        got->fill(0xEE);
        ASSERT_EQ(DrawFrameWith(form, table, frame, accumulator, port, *got), a)
            << video::FormName(form) << ", table " << t << ", frame " << n;
        ASSERT_TRUE(*got == *want) << video::FormName(form) << ", table " << t << ", frame " << n;
      }
      accumulator = a;
    }
  }
}

// The column and row sums of a frame as written down plainly (16-bit
// look-up indices, the table read modulo its 512 entries).
struct PlainSums {
  unsigned columns[320];
  unsigned rows[200];
};
PlainSums SumsOf(const SineTableType& t, unsigned f) {
  const auto w = [](unsigned v) { return v & 0xFFFFu; };
  const auto look = [&t](unsigned index) -> unsigned { return t[index % 512]; };
  PlainSums s{};
  for (unsigned x = 0; x < 320; ++x) {
    const unsigned c = 320 - x;
    s.columns[x] = look(w(4 * w(f / 4 + c))) + look(w(2 * w(2 * f + c))) + look(w(f / 2 + c) / 2);
  }
  for (unsigned y = 0; y < 200; ++y)
    s.rows[y] = look(w(4 * w(2 * f + y))) + look(w(8 * w(f / 2 + y))) + look(w(4 * f + y) / 2);
  return s;
}

// The frames whose rows start where the bounds part: for some row, the
// chains from 0 and from 2047 over the last five pixels of the row before
// end apart, and the true value there is one that the chain from 0 does not
// reach. A form that judges a row's start decided from the wrong remainders
// (or settles it wrongly) draws such a row wrong from its first pixel on.
// Found among random tables as large as the bounds allow, with the true
// values worked out by the plain loop; drawn whole, and in spans that start
// at the open rows (whose heads are settled from the value before).
TEST(BracketedFormsAtOpenRowStarts, EveryFormDrawsWhatTheProgramDraws) {
  std::vector<video::VectorForm> forms = {video::VectorForm::kPlain};
  for (video::VectorForm form : kForms) {
    if (video::FormSupported(form)) forms.push_back(form);
  }
  auto want = std::make_unique<pc::Surface>();
  auto got = std::make_unique<pc::Surface>();
  std::uint32_t seed = 777;
  const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  int open = 0, parted = 0, frames = 0;
  for (int tries = 0; tries < 400000 && frames < 60; ++tries) {
    SineTableType table{};
    const unsigned top = (65535 - 2047) / 6, floor = top - 2000 - next() % 4000;
    for (auto& v : table) v = static_cast<std::uint16_t>(floor + (next() >> 8) % (top - floor + 1));
    const auto frame = static_cast<std::uint16_t>(next());
    const PlainSums sums = SumsOf(table, frame);
    bool any = false;
    for (int r = 1; r < 200 && !any; ++r) {
      unsigned low = 0, high = 2047;
      for (int x = 315; x < 320; ++x) {
        low = (low + sums.columns[x] + sums.rows[r - 1]) >> 5;
        high = (high + sums.columns[x] + sums.rows[r - 1]) >> 5;
      }
      any = low != high;
    }
    if (!any) continue;
    // The true values, and the rows whose start the chain from 0 misses.
    const auto accumulator = static_cast<std::uint16_t>(next());
    const auto port = static_cast<std::uint8_t>(next() >> 24);
    unsigned value = ((accumulator & 0xFF00u) | port) & 0xFFFFu;
    std::vector<int> bounds = {32};  // spans that start at the open rows
    for (int r = 0; r < 200; ++r) {
      if (r > 0) {
        unsigned low = 0, high = 2047;
        for (int x = 315; x < 320; ++x) {
          low = (low + sums.columns[x] + sums.rows[r - 1]) >> 5;
          high = (high + sums.columns[x] + sums.rows[r - 1]) >> 5;
        }
        open += low != high;
        parted += low != value;
        if (low != high && r * 320 > bounds.back()) bounds.push_back(r * 320);
      }
      for (int x = 0; x < 320; ++x) value = ((value + sums.columns[x] + sums.rows[r]) & 0xFFFFu) >> 5;
    }
    ++frames;
    const std::uint16_t a = plasma_palette::DrawFrame(table, frame, accumulator, port, *want);
    ASSERT_EQ(a, value);
    for (video::VectorForm form : forms) {
      got->fill(0xEE);
      ASSERT_EQ(DrawFrameWith(form, table, frame, accumulator, port, *got), a)
          << video::FormName(form) << ", try " << tries;
      ASSERT_TRUE(*got == *want) << video::FormName(form) << ", try " << tries;
      // The same frame in spans drawn apart and joined in order.
      got->fill(0xEE);
      const FrameTerms terms = TermsOf(table, frame);
      std::uint16_t last = DrawFirstBlock(terms, accumulator, port, *got);
      bounds.push_back(64000);
      std::vector<Span> spans;
      for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        spans.push_back(DrawSpanWith(form, terms, bounds[i], bounds[i + 1], nullptr, *got));
      }
      for (std::size_t i = 0; i < spans.size(); ++i) last = SettleHead(terms, bounds[i], spans[i], last, *got);
      bounds.pop_back();
      ASSERT_EQ(last, a) << video::FormName(form) << " in spans, try " << tries;
      ASSERT_TRUE(*got == *want) << video::FormName(form) << " in spans, try " << tries;
    }
  }
  // Enough of them to have met every way a start can be open.
  EXPECT_GE(parted, 100) << open << " open starts in " << frames << " frames";
}

}  // namespace
}  // namespace plasma_palette::bracketed

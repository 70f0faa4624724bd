#include "plasma-palette/plasma_palette.h"

#include <cmath>
#include <numbers>

#include "platform/pc/word16.h"

namespace plasma_palette {

SineTableType BuildSineTable() {
  // Extended precision where long double has it; double gives the same
  // entries (none lies near a half-way point).
  constexpr long double kPi = std::numbers::pi_v<long double>;
  SineTableType table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    const long double x = ((static_cast<long double>(i) / 512) * 2) * kPi;
    const long double v = (std::sin(x) + 1) * 1024;
    table[i] = static_cast<std::uint16_t>(std::nearbyint(v));  // the default mode: nearest, ties to even
  }
  return table;
}

namespace {

constexpr int kWidth = pc::kScreenWidth;

// Pixels a block: the three look-ups of a block's pixels are read at fixed
// distances from three table positions worked out once a block.
constexpr int kBlock = 32;

// The table laid out for the blocks: the entries in index order, with the
// period's last entries repeated before entry 0. Within a block every index
// steps down from the block's first one (by 4, 2 and 1/2 a pixel, at most 124
// in all), so an index i of the block that wrapped below 0 reads the entry
// at i + 512, as i mod 512 does.
constexpr int kLead = 128;
struct BlockTable {
  std::array<std::uint16_t, kLead + 512> entries;
  explicit BlockTable(const SineTableType& t) {
    for (int i = -kLead; i < 512; ++i) entries[static_cast<std::size_t>(kLead + i)] = t[i & kIndexMask];
  }
  // Where a masked index (0..511) reads; a block reads down to 124 below it.
  const std::uint16_t* at(unsigned masked_index) const { return entries.data() + kLead + masked_index; }
};

// The row's share of every pixel sum: three look-ups, formed once per row.
inline unsigned RowSum(const std::uint16_t* t, unsigned f, unsigned r) {
  return t[(4u * pc::UWord(2 * f + r)) & kIndexMask] + t[(8u * pc::UWord((f >> 1) + r)) & kIndexMask] +
         t[(pc::UWord(4 * f + r) >> 1) & kIndexMask];
}

// One block of pixels: for pixel k, the look-ups at p1 - 4k, p2 - 2k and
// p3 - s(k), where s(k) = h / 2 - (h - k) / 2 depends on the parity of h, the
// P3 index of the block's first pixel before its halving. The look-ups and
// their sum do not depend on the accumulator: they run ahead of the chain,
// which is one addition and one shift a pixel.
struct Block {
  const std::uint16_t *p1, *p2, *p3;
  unsigned row_sum;
  std::uint8_t* out;
};

template <bool kOddHalf>
inline std::uint16_t PlainBlock(const Block& b, std::uint16_t acc) {
  // s(k): 0, 0, 1, 1, 2, ... for an odd h; 0, 1, 1, 2, 2, ... for an even one.
  constexpr auto kP3Step = [](int k) { return kOddHalf ? k / 2 : (k + 1) / 2; };
#pragma GCC unroll 32
  for (int k = 0; k < kBlock; ++k) {
    const unsigned terms = b.p1[-4 * k] + b.p2[-2 * k] + b.p3[-kP3Step(k)] + b.row_sum;
    acc = static_cast<std::uint16_t>(pc::UWord(acc + terms) >> 5);
    b.out[k] = static_cast<std::uint8_t>(acc);
  }
  return acc;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define PLASMA_PALETTE_SPELT_OUT 1
// The same steps spelt out: the sum of the terms in 16 bits with the look-ups
// folded into the additions, and the accumulator in a 16-bit register. The
// compiler widens every term to 32 bits first, two more instructions a pixel,
// and then the instructions set the pace instead of the chain.
#define PLASMA_PIXEL(k, s3) \
  "movzwl -8*" #k           \
  "(%[p1]), %[t]\n\t"       \
  "addw -4*" #k             \
  "(%[p2]), %w[t]\n\t"      \
  "addw -2*" #s3            \
  "(%[p3]), %w[t]\n\t"      \
  "addw %w[row], %w[t]\n\t" \
  "addw %w[t], %w[acc]\n\t" \
  "shrw $5, %w[acc]\n\t"    \
  "movb %b[acc], " #k "(%[out])\n\t"
#define PLASMA_OPERANDS                                                                    \
  : [acc] "+q"(acc), [t] "=&r"(scratch)                                                                     \
  : [p1] "r"(b.p1), [p2] "r"(b.p2), [p3] "r"(b.p3), [row] "r"(b.row_sum), [out] "r"(b.out) \
  : "memory", "cc"

template <bool kOddHalf>
inline std::uint16_t SpeltOutBlock(const Block& b, std::uint16_t acc) {
  static_assert(kBlock == 32);
  unsigned scratch;
  if constexpr (kOddHalf) {
    asm(PLASMA_PIXEL(0, 0) PLASMA_PIXEL(1, 0) PLASMA_PIXEL(2, 1) PLASMA_PIXEL(3, 1) PLASMA_PIXEL(4, 2) PLASMA_PIXEL(
        5, 2) PLASMA_PIXEL(6, 3) PLASMA_PIXEL(7, 3) PLASMA_PIXEL(8, 4) PLASMA_PIXEL(9, 4) PLASMA_PIXEL(10, 5)
            PLASMA_PIXEL(11, 5) PLASMA_PIXEL(12, 6) PLASMA_PIXEL(13, 6) PLASMA_PIXEL(14, 7) PLASMA_PIXEL(15, 7)
                PLASMA_PIXEL(16, 8) PLASMA_PIXEL(17, 8) PLASMA_PIXEL(18, 9) PLASMA_PIXEL(19, 9) PLASMA_PIXEL(20, 10)
                    PLASMA_PIXEL(21, 10) PLASMA_PIXEL(22, 11) PLASMA_PIXEL(23, 11) PLASMA_PIXEL(24, 12)
                        PLASMA_PIXEL(25, 12) PLASMA_PIXEL(26, 13) PLASMA_PIXEL(27, 13) PLASMA_PIXEL(28, 14)
                            PLASMA_PIXEL(29, 14) PLASMA_PIXEL(30, 15) PLASMA_PIXEL(31, 15) PLASMA_OPERANDS);
  } else {
    asm(PLASMA_PIXEL(0, 0) PLASMA_PIXEL(1, 1) PLASMA_PIXEL(2, 1) PLASMA_PIXEL(3, 2) PLASMA_PIXEL(4, 2) PLASMA_PIXEL(
        5, 3) PLASMA_PIXEL(6, 3) PLASMA_PIXEL(7, 4) PLASMA_PIXEL(8, 4) PLASMA_PIXEL(9, 5) PLASMA_PIXEL(10, 5)
            PLASMA_PIXEL(11, 6) PLASMA_PIXEL(12, 6) PLASMA_PIXEL(13, 7) PLASMA_PIXEL(14, 7) PLASMA_PIXEL(15, 8)
                PLASMA_PIXEL(16, 8) PLASMA_PIXEL(17, 9) PLASMA_PIXEL(18, 9) PLASMA_PIXEL(19, 10) PLASMA_PIXEL(20, 10)
                    PLASMA_PIXEL(21, 11) PLASMA_PIXEL(22, 11) PLASMA_PIXEL(23, 12) PLASMA_PIXEL(24, 12)
                        PLASMA_PIXEL(25, 13) PLASMA_PIXEL(26, 13) PLASMA_PIXEL(27, 14) PLASMA_PIXEL(28, 14)
                            PLASMA_PIXEL(29, 15) PLASMA_PIXEL(30, 15) PLASMA_PIXEL(31, 16) PLASMA_OPERANDS);
  }
  return acc;
}
#undef PLASMA_OPERANDS
#undef PLASMA_PIXEL
#endif

// The frame, for a value of f whose half is even (kOddHalf false) or odd.
template <bool kOddHalf, bool kSpeltOut>
std::uint16_t DrawFrameOf(const SineTableType& table, std::uint16_t frame, std::uint16_t accumulator,
                          std::uint8_t port_byte, pc::Surface& surface) {
  const BlockTable blocks(table);
  const unsigned f = frame;
  const unsigned half_f = f >> 1;

  std::uint16_t acc = static_cast<std::uint16_t>((accumulator & 0xFF00u) | port_byte);
  std::uint8_t* out = surface.data();
  for (unsigned r = 0; r < pc::kScreenHeight; ++r) {
    const unsigned row_sum = RowSum(table.data(), f, r);
    // The column counter runs from 320 at the left edge down to 1.
    for (unsigned c = kWidth; c != 0; c -= kBlock, out += kBlock) {
      const Block b{blocks.at((4 * ((f >> 2) + c)) & kIndexMask), blocks.at((2 * (2 * f + c)) & kIndexMask),
                    blocks.at(((half_f + c) >> 1) & kIndexMask), row_sum, out};
#ifdef PLASMA_PALETTE_SPELT_OUT
      if constexpr (kSpeltOut) {
        acc = SpeltOutBlock<kOddHalf>(b, acc);
        continue;
      }
#endif
      acc = PlainBlock<kOddHalf>(b, acc);
    }
  }
  return acc;
}

template <bool kSpeltOut>
std::uint16_t DrawFrameWith(const SineTableType& table, std::uint16_t frame, std::uint16_t accumulator,
                            std::uint8_t port_byte, pc::Surface& surface) {
  return (frame >> 1) & 1 ? DrawFrameOf<true, kSpeltOut>(table, frame, accumulator, port_byte, surface)
                          : DrawFrameOf<false, kSpeltOut>(table, frame, accumulator, port_byte, surface);
}

}  // namespace

std::uint16_t DrawFrame(const SineTableType& table, std::uint16_t frame, std::uint16_t accumulator,
                        std::uint8_t port_byte, pc::Surface& surface) {
  return DrawFrameWith<true>(table, frame, accumulator, port_byte, surface);
}

std::uint16_t DrawFramePlain(const SineTableType& table, std::uint16_t frame, std::uint16_t accumulator,
                             std::uint8_t port_byte, pc::Surface& surface) {
  return DrawFrameWith<false>(table, frame, accumulator, port_byte, surface);
}

bool Step(const SineTableType& table, LoopState& state, std::uint8_t port_byte, pc::Surface& surface) {
  state.frame = pc::UAdd16(state.frame, 2);
  state.accumulator = static_cast<std::uint16_t>((state.accumulator & 0xFF00u) | port_byte);
  if (port_byte == pc::kEscMake) return false;
  state.accumulator = DrawFrame(table, state.frame, state.accumulator, port_byte, surface);
  return true;
}

void DescribeFrameForm(std::string* line, std::string* note) {
#if defined(__x86_64__) && defined(__GNUC__)
  *line = "frame function: its x86-64 steps, pixel by pixel (the chain leaves nothing to a vector unit)";
#else
  *line = "frame function: plain form, pixel by pixel (the chain leaves nothing to a vector unit)";
#endif
  note->clear();
}

}  // namespace plasma_palette

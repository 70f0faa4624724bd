#include "plasma-array/tunable.h"

#include "platform/pc/word16.h"
#include "video/degrees.h"
#include "video/video.h"

namespace plasma_array {

using pc::Add16;
using pc::Mul16;
using pc::Word;
using W = Real40::Working;

void DrawTunableFrame(const pc::Numbers& n, const SineTableType& table, std::int16_t frame, pc::Surface& surface) {
  // The entries loaded once, exactly, into the working format.
  std::array<W, 361> loaded;
  for (std::size_t i = 0; i < loaded.size(); ++i) loaded[i] = table[i].Load();
  const auto entry = [&](std::int16_t index) { return loaded[static_cast<std::size_t>(DegreeIndex(index))]; };
  const auto weight = [&](NumberIndex i) { return static_cast<W>(n[i]); };
  // The numbers as the 16-bit operands they are (their ranges keep them so).
  const std::int16_t k1 = Word(n[kK1]), k2 = Word(n[kK2]), d1 = Word(n[kD1]), d2 = Word(n[kD2]);
  const std::int16_t k3 = Word(n[kK3]), k4 = Word(n[kK4]), d3 = Word(n[kD3]);
  const int side = n[kSize];
  // RowSum depends on Frame and y alone: the program forms it afresh for
  // every pixel, this form once a row, with the same stored value.
  std::array<W, 200> row_sums{};
  for (std::int16_t y = 0; y < side; ++y) {
    const W e4 = entry(Add16(Mul16(k3, y), frame)), e5 = entry(Add16(Mul16(k4, frame), y)),
            e6 = entry(Add16(Word(frame / d3), y));
    // Stored as a Real40 and loaded again, in one step.
    row_sums[static_cast<std::size_t>(y)] =
        real40::RoundToReal40Exact((weight(kW4) * e4 + weight(kW5) * e5) + weight(kW6) * e6);
  }
  for (std::int16_t x = 0; x < side; ++x) {
    const W e1 = entry(Add16(Mul16(k1, x), frame)), e2 = entry(Add16(Mul16(k2, frame), x)),
            e3 = entry(Add16(Word(x / d1), Word(frame / d2)));
    const W column_sum = real40::RoundToReal40Exact((weight(kW1) * e1 + weight(kW2) * e2) + weight(kW3) * e3);
    for (std::int16_t y = 0; y < side; ++y) {
      PutPixel(x, y, Colour(column_sum + row_sums[static_cast<std::size_t>(y)]), surface);
    }
  }
}

}  // namespace plasma_array

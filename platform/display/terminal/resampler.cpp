/*
 * Scales in two passes, across and then down, with weights worked out once in the constructor.
 * Either Run overload reduces each source row to the output width in row_sums_, and Vertical then
 * blends those rows into output pixels. The sums stay unrounded between the passes, so rounding to
 * 8 bits happens once, at the end. Both passes write to member buffers, so one object can serve
 * only one Run at a time.
 */
#include "platform/display/terminal/resampler.h"

#include <algorithm>

namespace pc::terminal {

// Output pixel j covers source positions [j * source, (j + 1) * source) and
// source pixel i covers [i * out, (i + 1) * out), both in units of 1/out of a
// source pixel. Weights are rounded on the running total, so that each
// output's weights add up to exactly 256.
Resampler::Axis Resampler::MakeAxis(int source, int out) {
  Axis axis;
  axis.taps.resize(static_cast<std::size_t>(out));
  for (int j = 0; j < out; ++j) {
    const long begin = static_cast<long>(j) * source, end = begin + source;
    Tap& tap = axis.taps[static_cast<std::size_t>(j)];
    tap.first = static_cast<int>(begin / out);
    tap.offset = static_cast<int>(axis.weights.size());
    long covered = 0;
    std::uint32_t given = 0;
    // When enlarging, neighbouring outputs can share a source pixel, and each tap still gets at
    // least one.
    for (int i = tap.first; static_cast<long>(i) * out < end; ++i) {
      const long lo = std::max(begin, static_cast<long>(i) * out);
      const long hi = std::min(end, static_cast<long>(i + 1) * out);
      covered += hi - lo;
      // For 3 pixels into 2, output 0 covers 2 and then 1 units of 3: the totals 171 and 256 give
      // weights 171 and 85. The last total is always 256, as covered then equals source.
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

// The source must hold source width x height pixels and out width x height; the spans' sizes are
// not checked here.
void Resampler::Run(std::span<const Rgb> source, std::span<Rgb> out) {
  for (int y = 0; y < source_height_; ++y) {
    const Rgb* row = source.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(source_width_);
    std::uint32_t* sums = row_sums_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) * 3;
    for (const Tap& tap : columns_.taps) {
      // Weights sum to 256, so a sum is at most 256 * 255 = 65280.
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

void Resampler::Run(std::span<const std::uint8_t> indices, std::span<const Rgb> palette, std::span<Rgb> out) {
  for (int y = 0; y < source_height_; ++y) {
    const std::uint8_t* row = indices.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(source_width_);
    std::uint32_t* sums = row_sums_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) * 3;
    for (const Tap& tap : columns_.taps) {
      std::uint32_t r = 0, g = 0, b = 0;
      const std::uint32_t* w = columns_.weights.data() + tap.offset;
      const std::uint8_t* p = row + tap.first;
      for (int k = 0; k < tap.count; ++k) {
        // Colours are averaged, not indices, since neighbouring indices need not be similar
        // colours. Every index must be below the palette's size.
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

void Resampler::Vertical(std::span<Rgb> out) {
  const std::size_t stride = static_cast<std::size_t>(width_) * 3;
  std::vector<std::uint32_t>& acc = row_acc_;
  // Allocates on the first run only; the size never changes after that.
  acc.resize(stride);
  for (int j = 0; j < height_; ++j) {
    const Tap& tap = rows_.taps[static_cast<std::size_t>(j)];
    std::fill(acc.begin(), acc.end(), 0u);
    for (int k = 0; k < tap.count; ++k) {
      const std::uint32_t w = rows_.weights[static_cast<std::size_t>(tap.offset + k)];
      // A source row that covers very little of the output row can round to weight 0 and adds
      // nothing.
      if (w == 0) continue;
      const std::uint32_t* sums = row_sums_.data() + static_cast<std::size_t>(tap.first + k) * stride;
      for (std::size_t i = 0; i < stride; ++i) acc[i] += w * sums[i];
    }
    Rgb* o = out.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(width_);
    for (int x = 0; x < width_; ++x) {
      const std::uint32_t* a = acc.data() + static_cast<std::size_t>(x) * 3;
      // The two passes scale by 256 each, 65536 together, which the shift removes; 32768 is half
      // of that, to round to nearest. Full white sums to 255 * 65536, which fits 32 bits and comes
      // back as exactly 255.
      o[x] = {static_cast<std::uint8_t>((a[0] + 32768) >> 16), static_cast<std::uint8_t>((a[1] + 32768) >> 16),
              static_cast<std::uint8_t>((a[2] + 32768) >> 16)};
    }
  }
}

}  // namespace pc::terminal

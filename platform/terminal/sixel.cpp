/*
 * Turns a frame of palette indices into sixel text through libsixel. Encode first reduces the
 * frame's colours to register numbers, then stretches those numbers to the image size, and last
 * hands them to the library with a matching palette. The library gives its output back piece by
 * piece through Write, which appends to the string that target_ points at during that call. The
 * two index buffers are members, so their storage is reused from one frame to the next.
 */
#include "platform/terminal/sixel.h"

#include <sixel/sixel.h>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace pc::terminal {

// Integer division picks the source pixel, so indices are copied and never blended. At width 480,
// columns 0, 1, 2, 3 take frame columns 0, 0, 1, 2.
void ScaleIndices(std::span<const std::uint8_t> frame, int width, int height, std::vector<std::uint8_t>* out) {
  out->resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  std::vector<int> source_x(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) source_x[static_cast<std::size_t>(x)] = x * kScreenWidth / width;
  std::uint8_t* o = out->data();
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = frame.data() + static_cast<std::size_t>(y * kScreenHeight / height) * kScreenWidth;
    for (int x = 0; x < width; ++x) *o++ = row[source_x[static_cast<std::size_t>(x)]];
  }
}

namespace {

// Left squared, as only the order of distances matters.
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
  if (static_cast<int>(used.size()) > registers) {
    // Commonest first; the stable sort leaves equal counts in palette order, so the choice is
    // repeatable.
    std::stable_sort(used.begin(), used.end(), [&](int a, int b) {
      return counts[static_cast<std::size_t>(a)] > counts[static_cast<std::size_t>(b)];
    });
  }
  const std::size_t kept = std::min(used.size(), static_cast<std::size_t>(registers));
  for (std::size_t r = 0; r < kept; ++r) {
    m.map[used[r]] = static_cast<std::uint8_t>(r);
    m.colors.push_back(palette[static_cast<std::size_t>(used[r])]);
  }
  // Runs only when colours were left over, so at least one register is filled. On equal distance
  // the lower register wins.
  for (std::size_t u = kept; u < used.size(); ++u) {
    const Rgb c = palette[static_cast<std::size_t>(used[u])];
    std::size_t best = 0;
    for (std::size_t r = 1; r < kept; ++r) {
      if (Distance(c, m.colors[r]) < Distance(c, m.colors[best])) best = r;
    }
    m.map[used[u]] = static_cast<std::uint8_t>(best);
  }
  // Only an empty frame gets here; the palette still has one entry.
  if (m.colors.empty()) m.colors.push_back(Rgb{});
  return m;
}

int SixelEncoder::Write(char* data, int size, void* self) {
  auto* encoder = static_cast<SixelEncoder*>(self);
  encoder->target_->append(data, static_cast<std::size_t>(size));
  return size;
}

SixelEncoder::SixelEncoder() {
  // The library keeps this address for Write, so the encoder must stay where it was built.
  if (SIXEL_FAILED(sixel_output_new(&output_, Write, this, nullptr))) throw std::runtime_error("cannot set up sixel output");
  // Seven-bit controls: what every terminal takes, also behind a multiplexer.
  sixel_output_set_8bit_availability(output_, 0);
  sixel_output_set_palette_type(output_, SIXEL_PALETTETYPE_RGB);
  sixel_output_set_encode_policy(output_, SIXEL_ENCODEPOLICY_FAST);
}

SixelEncoder::~SixelEncoder() { sixel_output_unref(output_); }

void SixelEncoder::Encode(std::span<const std::uint8_t> frame, std::span<const Rgb> palette, int width, int height,
                          int registers, std::string* out) {
  if (width <= 0 || height <= 0) return;
  const RegisterMap m = MapRegisters(frame, palette, registers);
  frame_registers_.resize(frame.size());
  // Mapped before scaling, so each frame pixel is looked up once, however large the image.
  for (std::size_t i = 0; i < frame.size(); ++i) frame_registers_[i] = m.map[frame[i]];
  ScaleIndices(frame_registers_, width, height, &scaled_);

  // Packed as red, green, blue: register 2 starts at byte 6.
  std::vector<unsigned char> colors(m.colors.size() * 3);
  for (std::size_t r = 0; r < m.colors.size(); ++r) {
    colors[3 * r] = m.colors[r].r;
    colors[3 * r + 1] = m.colors[r].g;
    colors[3 * r + 2] = m.colors[r].b;
  }
  sixel_dither_t* dither = nullptr;
  if (SIXEL_FAILED(sixel_dither_new(&dither, static_cast<int>(m.colors.size()), nullptr))) return;
  sixel_dither_set_palette(dither, colors.data());
  sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
  target_ = out;
  sixel_encode(scaled_.data(), width, height, 0, dither, output_);
  target_ = nullptr;
  sixel_dither_unref(dither);
}

}  // namespace pc::terminal

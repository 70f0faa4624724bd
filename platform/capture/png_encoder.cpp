/*
 * Builds a complete indexed PNG in memory, byte by byte. EncodeIndexedPng checks the picture, then
 * appends the signature and the chunks to one Writer in an order PNG accepts: IHDR first, palette
 * and pixel shape ahead of the image data, IEND last. ZlibStored wraps the rows uncompressed, so
 * two checksums are made here: a CRC for each chunk and an Adler-32 inside the image data. An
 * empty result is how a refused picture is told to the caller.
 */
#include "platform/capture/png_encoder.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/capture/screenshot.h"

namespace pc::web {
namespace {

// The CRC-32 of each byte value, least significant bit first, worked out at compile time. For n =
// 0x80, seven shifts bring the set bit down to bit 0 and the eighth step gives 0xEDB88320.
constexpr std::array<std::uint32_t, 256> kCrcTable = [] {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[n] = c;
  }
  return t;
}();

class Writer {
 public:
  void Byte(std::uint8_t b) { out_.push_back(b); }
  void Be32(std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) Byte(static_cast<std::uint8_t>(v >> shift));
  }
  // A chunk: length, type, data, and the CRC of type and data.
  void Chunk(std::string_view type, const std::vector<std::uint8_t>& data) {
    // The length counts the data alone, so IEND goes out with length 0 and a CRC over just its
    // four type bytes.
    Be32(static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out_.size();
    for (char c : type) Byte(static_cast<std::uint8_t>(c));
    out_.insert(out_.end(), data.begin(), data.end());
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = start; i < out_.size(); ++i) crc = kCrcTable[(crc ^ out_[i]) & 0xFFu] ^ (crc >> 8);
    Be32(crc ^ 0xFFFFFFFFu);
  }
  std::vector<std::uint8_t> Take() { return std::move(out_); }

 private:
  std::vector<std::uint8_t> out_;
};

void PutBe32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  for (int shift = 24; shift >= 0; shift -= 8) v.push_back(static_cast<std::uint8_t>(x >> shift));
}

// The rows, each after its filter byte (0: none), as a zlib stream of
// stored blocks.
std::vector<std::uint8_t> ZlibStored(const IndexedPicture& picture) {
  const auto width = static_cast<std::size_t>(picture.width);
  const auto height = static_cast<std::size_t>(picture.height);
  std::vector<std::uint8_t> raw;
  raw.reserve((width + 1) * height);
  for (std::size_t y = 0; y < height; ++y) {
    raw.push_back(0);
    const auto* row = picture.pixels.data() + y * width;
    raw.insert(raw.end(), row, row + width);
  }
  std::vector<std::uint8_t> z = {0x78, 0x01};  // deflate, 32 kB window, no preset dictionary
  // A stored block gives its length in 16 bits, so longer data is split. A 320 x 200 picture makes
  // 321 * 200 = 64200 bytes and fits one block; 640 x 400 makes 256400 and needs four.
  constexpr std::size_t kMaxBlock = 65535;
  for (std::size_t at = 0; at < raw.size();) {
    const std::size_t n = std::min(kMaxBlock, raw.size() - at);
    const bool last = at + n == raw.size();
    z.push_back(last ? 1 : 0);  // BFINAL, BTYPE 00
    const auto len = static_cast<std::uint16_t>(n);
    const auto nlen = static_cast<std::uint16_t>(~len);
    // Low byte first, unlike PNG's own numbers and the Adler-32 below: 64200 is 0xFAC8, stored as
    // C8 FA, then its complement as 37 05.
    for (std::uint16_t v : {len, nlen}) {
      z.push_back(static_cast<std::uint8_t>(v & 0xFFu));
      z.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  }
  std::uint32_t a = 1, b = 0;  // Adler-32 of the uncompressed data
  for (std::uint8_t byte : raw) {
    // Reducing at each byte keeps both sums below 65521, so each fits its 16-bit half of the
    // result.
    a = (a + byte) % 65521u;
    b = (b + a) % 65521u;
  }
  PutBe32(z, (b << 16) | a);
  return z;
}

}  // namespace

std::vector<std::uint8_t> EncodeIndexedPng(const IndexedPicture& picture) {
  const auto size = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
  // Width and height must be positive before size means anything, since a negative one turns huge
  // in the cast. Pixels beyond width * height are accepted and ignored.
  if (picture.width <= 0 || picture.height <= 0 || picture.pixels.size() < size || picture.colours.empty() ||
      picture.colours.size() > 256) {
    return {};
  }
  Writer w;
  for (std::uint8_t b : {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}) w.Byte(b);  // \x89 PNG \r\n \x1a \n

  std::vector<std::uint8_t> ihdr;
  PutBe32(ihdr, static_cast<std::uint32_t>(picture.width));
  PutBe32(ihdr, static_cast<std::uint32_t>(picture.height));
  for (std::uint8_t b : {8, 3, 0, 0, 0}) ihdr.push_back(b);  // 8 bits, indexed, deflate, no filter choice, no interlace
  w.Chunk("IHDR", ihdr);

  std::vector<std::uint8_t> plte;
  for (const auto& c : picture.colours) plte.insert(plte.end(), c.begin(), c.end());
  w.Chunk("PLTE", plte);

  std::vector<std::uint8_t> phys;
  PutBe32(phys, picture.phys_x);
  PutBe32(phys, picture.phys_y);
  phys.push_back(0);  // unit unknown: only the shape
  w.Chunk("pHYs", phys);

  if (!picture.comment.empty()) {
    // The zero byte ends the keyword; the text after it runs to the end of the chunk without one.
    std::vector<std::uint8_t> text{'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
    text.insert(text.end(), picture.comment.begin(), picture.comment.end());
    w.Chunk("tEXt", text);
  }

  w.Chunk("IDAT", ZlibStored(picture));
  w.Chunk("IEND", {});
  return w.Take();
}

std::vector<std::uint8_t> EncodeIndexedPng(const Surface& pixels, const Palette& palette) {
  return EncodeIndexedPng(ScreenPicture(pixels, palette, CaptureAspect::kExact));
}

}  // namespace pc::web

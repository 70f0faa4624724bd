// Pictures in real pixels: where they stand, and our own sixel and kitty
// output decoded again and compared with the frame, pixel by pixel.
#include <gtest/gtest.h>
#include <sixel/sixel.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string_view>
#include <tuple>

#include "platform/display/terminal/kitty.h"
#include "platform/display/terminal/pixel_box.h"
#include "platform/display/terminal/sixel.h"
#include "tests/support/vga_palette.h"

namespace pc::terminal {
namespace {

// The expected box reads left, top, columns, rows, then width and height in pixels. The pixels are
// fitted to the shape and the cells rounded up to cover them: 460 high at 4:3 gives 613 across,
// which takes 62 columns of 10, and the 18 columns left over put the box at column 9. No columns,
// no cell width, or a single row that is itself the spare one gives a default box.
TEST(FitPixels, LargestCentredBoxOfTheShape) {
  struct Case {
    int columns, rows, cell_width, cell_height;
    Aspect aspect;
    int spare;
    PixelBox expected;
    // Zero means no limit. The last case bounds the height alone: 400 high gives 533 across.
    int max_width = 0, max_height = 0;  // the largest image, where told
  };
  const Case cases[] = {
      // 80 x 24 cells of 10 x 20: 800 x 460 pixels above the last row.
      {80, 24, 10, 20, Aspect::kCrt, 1, {9, 0, 62, 23, 613, 460}},
      {80, 24, 10, 20, Aspect::kSquare, 1, {3, 0, 74, 23, 736, 460}},
      {80, 24, 10, 20, Aspect::kCrt, 0, {8, 0, 64, 24, 640, 480}},
      // Wide cells: the width decides.
      {40, 50, 8, 16, Aspect::kCrt, 1, {0, 17, 40, 15, 320, 240}},
      {40, 51, 8, 16, Aspect::kCrt, 1, {0, 17, 40, 15, 320, 240}},  // the spare row stays free
      {0, 24, 10, 20, Aspect::kCrt, 1, {}},
      {80, 1, 10, 20, Aspect::kCrt, 1, {}},
      {80, 24, 0, 20, Aspect::kCrt, 1, {}},
      // 200 x 60 cells of 6 x 13: 1022 pixels across, more than a largest
      // image of 1000 x 780 allows; the height is then the width's.
      {200, 60, 6, 13, Aspect::kCrt, 1, {14, 0, 171, 59, 1022, 767}},
      {200, 60, 6, 13, Aspect::kCrt, 1, {16, 0, 167, 58, 1000, 750}, 1000, 780},
      // A limit on the height alone.
      {80, 24, 10, 20, Aspect::kCrt, 1, {13, 1, 54, 20, 533, 400}, 0, 400},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FitPixels(c.columns, c.rows, c.cell_width, c.cell_height, c.aspect, c.spare, c.max_width, c.max_height),
              c.expected)
        << c.columns << "x" << c.rows;
  }
}

// Output pixel (x, y) must hold the source byte at (x * 320 / w, y * 200 / h), both cut to whole
// numbers. Nothing may be blended, since the bytes are palette indices and the average of two
// would name an unrelated colour.
TEST(ScaleIndices, EverySourcePixelTakesAWholeNumberOfPixels) {
  std::vector<std::uint8_t> frame(kScreenBytes);
  // Neighbours differ by 7 across and 3 down, modulo 256, so a source taken one column or one row
  // off shows up as a wrong byte.
  for (std::size_t i = 0; i < frame.size(); ++i)
    frame[i] = static_cast<std::uint8_t>((i % kScreenWidth) * 7 + (i / kScreenWidth) * 3);
  for (auto [w, h] : {std::pair{320, 200}, {640, 400}, {480, 300}, {613, 460}, {1000, 750}, {200, 150}}) {
    std::vector<std::uint8_t> out;
    ScaleIndices(frame, w, h, &out);
    ASSERT_EQ(out.size(), static_cast<std::size_t>(w * h));
    // Across: each source column repeated floor or ceil of the scale, in order.
    std::map<int, int> repeats;
    for (int x = 0; x < w; ++x) {
      const int source = x * kScreenWidth / w;
      ++repeats[source];
      for (int y = 0; y < h; y += 37) {
        ASSERT_EQ(out[static_cast<std::size_t>(y * w + x)],
                  frame[static_cast<std::size_t>((y * kScreenHeight / h) * kScreenWidth + source)]);
      }
    }
    // Holds only when the picture is not shrunk: at 200 across the source advances by 1.6 a pixel
    // and some columns are skipped. At 613 each column appears once or twice, at 640 exactly
    // twice, at 1000 three or four times.
    if (w >= kScreenWidth) {
      EXPECT_EQ(static_cast<int>(repeats.size()), kScreenWidth) << w;
      for (auto [source, n] : repeats) {
        EXPECT_GE(n, w / kScreenWidth) << w;
        EXPECT_LE(n, (w + kScreenWidth - 1) / kScreenWidth) << w;
      }
    }
  }
  // A known row: 320 to 480 columns repeats the sources 2, 1, 2, 1, ...
  std::vector<std::uint8_t> row(kScreenBytes);
  // The column number wraps past 255, which does not matter because only the outputs from sources
  // 0 to 5 are compared.
  for (int x = 0; x < kScreenWidth; ++x) row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(x);
  std::vector<std::uint8_t> out;
  // A single output row reads source row 0, the one just filled. Its source is x * 2 / 3 cut down,
  // so x = 0, 1, 2, 3 reads 0, 0, 1, 2.
  ScaleIndices(row, 480, 1, &out);
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 9),
            (std::vector<std::uint8_t>{0, 0, 1, 2, 2, 3, 4, 4, 5}));
}

// Three sines sum to between -3 and 3, so the bytes run from 32 to 152 and never wrap. That gives
// smooth areas with far more than 16 indices in use, which the test with few registers needs; t
// shifts the pattern.
std::vector<std::uint8_t> Plasma(int t) {
  std::vector<std::uint8_t> f(kScreenBytes);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const double v = std::sin((x + t) / 9.0) + std::sin((y - t) / 5.0) + std::sin((x + y + t) / 17.0);
      f[static_cast<std::size_t>(y * kScreenWidth + x)] = static_cast<std::uint8_t>(32 + (v + 3) * 20);
    }
  }
  return f;
}

// Squared distance, enough for comparing. The bytes are promoted to int before subtracting, so
// negative differences are fine and the largest result is 3 * 255 * 255 = 195075.
int Distance(Rgb a, Rgb b) { return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b); }

// The counts are set well apart so that the order of use is plain: 62490 pixels of index 40, 1000
// of 1, 500 of 4 and 10 of 9.
TEST(MapRegisters, KeepsEveryColourThatFitsElseTheCommonest) {
  const auto palette = testing_palette::EightBitColours<Rgb>();
  std::vector<std::uint8_t> frame(kScreenBytes, 40);
  for (std::size_t i = 0; i < 1000; ++i) frame[i] = 1;     // blue, common
  for (std::size_t i = 1000; i < 1010; ++i) frame[i] = 9;  // light blue, rare
  for (std::size_t i = 2000; i < 2500; ++i) frame[i] = 4;  // red
  {
    const RegisterMap m = MapRegisters(frame, palette, 256);
    ASSERT_EQ(m.colours.size(), 4u);
    // The map leads from palette index to register, and colours from register to colour. Going
    // through both checks the result without fixing which register a colour gets.
    for (int i : {1, 4, 9, 40}) EXPECT_EQ(m.colours[m.map[i]], palette[static_cast<std::size_t>(i)]) << i;
  }
  {
    // One register too few for four colours, so index 9, with the fewest pixels, must give up its
    // own and share another.
    const RegisterMap m = MapRegisters(frame, palette, 3);
    ASSERT_EQ(m.colours.size(), 3u);
    EXPECT_EQ(m.colours[m.map[40]], palette[40]);
    EXPECT_EQ(m.colours[m.map[1]], palette[1]);
    EXPECT_EQ(m.colours[m.map[4]], palette[4]);
    EXPECT_EQ(m.map[9], m.map[1]);  // the rare light blue goes to blue
  }
}

// The set holds the colours that pixels really show, packed as 0xRRGGBB, not the size of the
// palette the decoder returned.
struct Decoded {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  std::set<std::uint32_t> colours;
};

// Our sixel output read back by the library's decoder.
Decoded DecodeSixel(const std::string& s) {
  Decoded d;
  unsigned char* pixels = nullptr;
  unsigned char* palette = nullptr;
  int colours = 0;
  // The decoder takes a pointer to non-const bytes, so it is given a copy.
  std::string copy = s;
  const SIXELSTATUS status =
      sixel_decode_raw(reinterpret_cast<unsigned char*>(copy.data()), static_cast<int>(copy.size()), &pixels, &d.width,
                       &d.height, &palette, &colours, nullptr);
  EXPECT_FALSE(SIXEL_FAILED(status));
  // A fatal assertion cannot be used in a function that returns a value. The failure is recorded
  // above and the caller gets no pixels.
  if (SIXEL_FAILED(status)) return d;
  d.pixels.resize(static_cast<std::size_t>(d.width * d.height));
  for (std::size_t i = 0; i < d.pixels.size(); ++i) {
    // The decoder returns one palette index per pixel, and the palette as packed triples of bytes.
    const unsigned char* c = palette + 3 * pixels[i];
    d.pixels[i] = {c[0], c[1], c[2]};
    d.colours.insert(std::uint32_t{c[0]} << 16 | std::uint32_t{c[1]} << 8 | c[2]);
  }
  // Both buffers were allocated by the decoder with its default allocator, and belong to the
  // caller.
  std::free(pixels);
  std::free(palette);
  return d;
}

TEST(SixelEncoder, DecodesToTheFrameScaledByWholePixels) {
  const auto palette = testing_palette::EightBitColours<Rgb>();
  // A plasma, and noise of all 256 colours: every colour in every band.
  std::vector<std::uint8_t> noise(kScreenBytes);
  std::mt19937 rng(5);
  for (auto& i : noise) i = static_cast<std::uint8_t>(rng());
  // One encoder serves all the sizes in turn, so anything it carries over from a larger or
  // different frame would spoil the next picture. A sixel band is six rows: 750 rows fill 125
  // bands exactly, while 460 leave 4 rows in the last band and 61 leave 1.
  SixelEncoder encoder;
  for (auto [w, h, frame] : {std::tuple{613, 460, Plasma(4)},
                             {640, 400, Plasma(4)},
                             {320, 200, noise},
                             {97, 61, Plasma(4)},
                             {1000, 750, noise}}) {
    std::string out;
    // With 256 registers no colour has to be merged, so the expected pixel comes straight from the
    // palette.
    encoder.Encode(frame, palette, w, h, 256, &out);
    ASSERT_TRUE(out.starts_with("\x1bP")) << w;
    ASSERT_TRUE(out.ends_with("\x1b\\")) << w;
    EXPECT_NE(out.find("\"1;1;" + std::to_string(w) + ";" + std::to_string(h)), std::string::npos) << w;
    const Decoded d = DecodeSixel(out);
    ASSERT_EQ(d.width, w);
    ASSERT_EQ(d.height, h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const Rgb want =
            palette[frame[static_cast<std::size_t>((y * kScreenHeight / h) * kScreenWidth + x * kScreenWidth / w)]];
        const Rgb got = d.pixels[static_cast<std::size_t>(y * w + x)];
        // Sixel colours are whole percents, each the nearest to the 8-bit
        // value: read back, within 1 of it (a percent cut short would be 2
        // off for some of the palette's levels).
        ASSERT_LE(std::abs(got.r - want.r), 1) << x << "," << y << " red " << int{want.r};
        ASSERT_LE(std::abs(got.g - want.g), 1) << x << "," << y << " green " << int{want.g};
        ASSERT_LE(std::abs(got.b - want.b), 1) << x << "," << y << " blue " << int{want.b};
      }
    }
  }
}

TEST(SixelEncoder, FewerRegistersTakeTheFramesCommonestColours) {
  const auto palette = testing_palette::EightBitColours<Rgb>();
  const auto frame = Plasma(9);
  SixelEncoder encoder;
  std::string out;
  // At 320 x 200 nothing is scaled, so decoded pixel i belongs to frame byte i in the loop below.
  encoder.Encode(frame, palette, 320, 200, 16, &out);
  const Decoded d = DecodeSixel(out);
  ASSERT_EQ(d.width, 320);
  EXPECT_LE(d.colours.size(), 16u);
  EXPECT_GE(d.colours.size(), 8u);
  std::set<std::uint32_t> used;
  for (std::uint8_t i : frame) used.insert(i);
  // With 16 indices or fewer every colour would keep its own register and the merging would not be
  // tested.
  ASSERT_GT(used.size(), 16u);
  // Each pixel is one of the frame's colours, the nearest of those kept to
  // its own.
  const RegisterMap m = MapRegisters(frame, palette, 16);
  for (std::size_t i = 0; i < d.pixels.size(); ++i) {
    const Rgb own = palette[frame[i]];
    const Rgb kept = m.colours[m.map[frame[i]]];
    // The limit of 12 allows each component to be 2 off from the percent rounding: 3 * 2 * 2.
    ASSERT_LE(Distance(d.pixels[i], kept), 12) << i;
    for (const Rgb& other : m.colours) ASSERT_LE(Distance(own, kept), Distance(own, other)) << i;
  }
}

// The kitty protocol's escape sequences: their keys and their payloads.
struct KittyCommand {
  std::map<std::string, std::string> keys;
  std::string payload;
};

// Takes commands off the front until nothing is left. Each must begin exactly where the last one
// ended, so stray bytes between them fail the test.
std::vector<KittyCommand> ParseKitty(std::string_view s) {
  std::vector<KittyCommand> commands;
  while (!s.empty()) {
    EXPECT_TRUE(s.starts_with("\x1b_G")) << s.substr(0, 20);
    if (!s.starts_with("\x1b_G")) break;
    const std::size_t end = s.find("\x1b\\");
    EXPECT_NE(end, std::string_view::npos);
    if (end == std::string_view::npos) break;
    std::string_view body = s.substr(3, end - 3);
    s.remove_prefix(end + 2);
    KittyCommand c;
    const std::size_t semi = body.find(';');
    // Without a semicolon the whole body is control keys and the payload stays empty.
    std::string_view control = body.substr(0, semi);
    if (semi != std::string_view::npos) c.payload = body.substr(semi + 1);
    while (!control.empty()) {
      const std::size_t comma = control.find(',');
      const std::string_view kv = control.substr(0, comma);
      const std::size_t eq = kv.find('=');
      c.keys[std::string(kv.substr(0, eq))] = std::string(kv.substr(eq + 1));
      // The last pair has no comma after it. Adding 1 to npos would wrap to 0, remove nothing and
      // loop for ever.
      control.remove_prefix(comma == std::string_view::npos ? control.size() : comma + 1);
    }
    commands.push_back(c);
  }
  return commands;
}

// Written apart from the encoder under test, so the two cannot share a mistake through common
// code. It stops at the first '=', so padding may only stand at the very end.
std::vector<std::uint8_t> FromBase64(std::string_view s) {
  std::vector<std::uint8_t> out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char ch : s) {
    int v;
    if (ch >= 'A' && ch <= 'Z') v = ch - 'A';
    else if (ch >= 'a' && ch <= 'z') v = ch - 'a' + 26;
    else if (ch >= '0' && ch <= '9') v = ch - '0' + 52;
    else if (ch == '+') v = 62;
    else if (ch == '/') v = 63;
    else if (ch == '=') break;
    else {
      ADD_FAILURE() << "not base64: " << int(ch);
      return out;
    }
    // Six bits come in per character and a byte goes out once eight are held. "Zg==" gives 25 and
    // 32: 25 * 64 + 32 = 1632, shifted right by the 4 bits left over is 102, 'f'. Older bits run
    // off the top of the unsigned value harmlessly.
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
    }
  }
  return out;
}

TEST(Base64, KnownTexts) {
  // The last text is given its length because it contains a zero byte, which would otherwise end
  // it; it also covers the '/' digit.
  const std::pair<std::string_view, std::string_view> cases[] = {{"", ""},
                                                                 {"f", "Zg=="},
                                                                 {"fo", "Zm8="},
                                                                 {"foo", "Zm9v"},
                                                                 {"foob", "Zm9vYg=="},
                                                                 {"foobar", "Zm9vYmFy"},
                                                                 {std::string_view("\xff\xfe\x00", 3), "//4A"}};
  for (auto [text, want] : cases) {
    std::string out;
    Base64(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), &out);
    EXPECT_EQ(out, want);
  }
}

TEST(KittyEncoder, SendsTheFrameItselfPlacedOverTheBox) {
  const auto palette = testing_palette::EightBitColours<Rgb>();
  const auto frame = Plasma(2);
  KittyEncoder encoder;
  for (int round = 0; round < 2; ++round) {  // the second frame is sent the same way
    std::string out;
    encoder.Encode(frame, palette, 62, 23, &out);
    const auto commands = ParseKitty(out);
    // At least two commands, or the chunk rules below would go untested.
    ASSERT_GE(commands.size(), 2u);
    const auto& first = commands.front().keys;
    EXPECT_EQ(first.at("a"), "T");
    EXPECT_EQ(first.at("f"), "24");
    EXPECT_EQ(first.at("o"), "z");
    EXPECT_EQ(first.at("s"), "320");
    EXPECT_EQ(first.at("v"), "200");
    EXPECT_EQ(first.at("c"), "62");
    EXPECT_EQ(first.at("r"), "23");
    EXPECT_EQ(first.at("i"), "1310");
    EXPECT_EQ(first.at("p"), "1");
    EXPECT_EQ(first.at("q"), "2");  // no replies to read
    EXPECT_EQ(first.at("C"), "1");  // the cursor stays
    std::string payload;
    for (std::size_t i = 0; i < commands.size(); ++i) {
      EXPECT_EQ(commands[i].keys.at("m"), i + 1 < commands.size() ? "1" : "0") << i;
      EXPECT_LE(commands[i].payload.size(), KittyEncoder::kChunk);
      // Base64 is cut only between groups of four characters, so the chunks can simply be joined
      // again. Only the last may be of another length.
      if (i + 1 < commands.size()) {
        EXPECT_EQ(commands[i].payload.size() % 4, 0u);
      }
      payload += commands[i].payload;
    }
    const auto packed = FromBase64(payload);
    std::vector<std::uint8_t> rgb(kScreenBytes * 3);
    // In: the room in the buffer; out: the bytes unpacked. Too long a frame makes uncompress fail,
    // and too short a one is caught by the size check.
    uLongf size = static_cast<uLongf>(rgb.size());
    ASSERT_EQ(uncompress(rgb.data(), &size, packed.data(), static_cast<uLong>(packed.size())), Z_OK);
    ASSERT_EQ(size, kScreenBytes * 3);
    for (std::size_t i = 0; i < kScreenBytes; ++i) {
      // The frame goes out unscaled, so byte i maps directly to pixel i; the terminal stretches it
      // over the c by r cells.
      const Rgb want = palette[frame[i]];
      ASSERT_EQ((Rgb{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]}), want) << i;
    }
  }
}

TEST(KittyEncoder, DeleteAndQuery) {
  const auto del = ParseKitty(KittyDelete());
  ASSERT_EQ(del.size(), 1u);
  EXPECT_EQ(del[0].keys.at("a"), "d");
  EXPECT_EQ(del[0].keys.at("d"), "I");  // the image with its data
  EXPECT_EQ(del[0].keys.at("i"), "1310");
  const auto query = ParseKitty(KittyQuery());
  ASSERT_EQ(query.size(), 1u);
  EXPECT_EQ(query[0].keys.at("a"), "q");
  EXPECT_TRUE(KittyReplyOk("\x1b_Gi=1311;OK\x1b\\"));
  EXPECT_FALSE(KittyReplyOk("\x1b_Gi=1311;ENOTSUPPORTED:no\x1b\\"));
  // An answer to a device attributes request, as a terminal without the kitty protocol may also
  // send, must not count as OK.
  EXPECT_FALSE(KittyReplyOk("\x1b[?62;4c"));
}

}  // namespace
}  // namespace pc::terminal

/*
 * Checks the in-memory PNG encoder in two ways. The first two tests save its bytes, read them back
 * and compare the result both with a file that WritePng made from the same picture and with fixed
 * expected values, so a mistake shared by the two writers shows too. The last test takes the bytes
 * apart with Be32 and Chunks, using zlib but not the PNG reader, on nearly uniform screens instead
 * of the one from Sample.
 */
#include "platform/capture/png_encoder.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <fstream>
#include <string>

#include "platform/capture/png_writer.h"
#include "platform/capture/screenshot.h"
#include "platform/pc/default_palette.h"
#include "tests/support/png_reader.h"
#include "tests/support/run_program.h"

namespace pc::web {
namespace {

std::string Save(const std::vector<std::uint8_t>& bytes, const std::string& name) {
  std::string path = testing_support::TempDir() + "/" + name;
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file, so a reader can open the returned path at once.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

struct Picture {
  Surface pixels{};
  Palette palette = DefaultPalette();
};

// Every index somewhere, rows that differ, and colours the default lacks.
Picture Sample() {
  Picture p;
  // As 7 is odd, 256 neighbouring pixels of one row take all 256 values. The i / 320 term keeps
  // rows apart: row r starts at 193 * r modulo 256 (0, 193, 130, ...), while i * 7 alone would
  // repeat every four rows.
  for (std::size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 320);
  // Components run from 0 to 63 and must come out as 0 to 255: 63 as 255, 32 as 130, 1 as 4.
  // Multiplying by 4 alone would give 252 and 128 for the first two.
  p.palette[200] = {63, 32, 1};
  p.palette[0] = {1, 2, 3};
  p.palette[255] = {63, 0, 63};
  return p;
}

TEST(EncodeIndexedPng, ReadsBackAsTheNativeScreenshotOfTheSameScreen) {
  const Picture p = Sample();
  const auto web = testing_support::ReadIndexedPng(Save(EncodeIndexedPng(p.pixels, p.palette), "web.png"));
  const std::string native_path = testing_support::TempDir() + "/native.png";
  std::string error;
  ASSERT_TRUE(WritePng(native_path, p.pixels, p.palette, &error)) << error;
  const auto native = testing_support::ReadIndexedPng(native_path);
  ASSERT_TRUE(web);
  ASSERT_TRUE(native);

  EXPECT_EQ(web->width, 320);
  EXPECT_EQ(web->height, 200);
  EXPECT_EQ(web->bit_depth, 8);
  EXPECT_EQ(web->color_type, 3);  // indexed colour
  EXPECT_EQ(web->pixels, std::vector<std::uint8_t>(p.pixels.begin(), p.pixels.end()));
  ASSERT_EQ(web->palette.size(), 256u);
  EXPECT_EQ(web->palette[200], (std::array<std::uint8_t, 3>{255, 130, 4}));
  EXPECT_EQ(web->palette[0], (std::array<std::uint8_t, 3>{4, 8, 12}));
  EXPECT_EQ(web->palette[255], (std::array<std::uint8_t, 3>{255, 0, 255}));
  // Only a ratio, as unit 0 names no length: 6 pixels across take the space of 5 down, so 320x200
  // is shown like 320x240, which is 4:3.
  EXPECT_TRUE(web->has_phys);
  EXPECT_EQ(web->phys_x, 6u);
  EXPECT_EQ(web->phys_y, 5u);
  EXPECT_EQ(web->phys_unit, 0);

  // The same picture as the native writer's, field for field.
  EXPECT_EQ(web->width, native->width);
  EXPECT_EQ(web->height, native->height);
  EXPECT_EQ(web->bit_depth, native->bit_depth);
  EXPECT_EQ(web->color_type, native->color_type);
  EXPECT_EQ(web->pixels, native->pixels);
  EXPECT_EQ(web->palette, native->palette);
  EXPECT_EQ(web->has_phys, native->has_phys);
  EXPECT_EQ(web->phys_x, native->phys_x);
  EXPECT_EQ(web->phys_y, native->phys_y);
  EXPECT_EQ(web->phys_unit, native->phys_unit);
}

// The pictures the captures write (the frame in either shape, the text
// screen in either cell width) come out of the web encoder as out of libpng.
TEST(EncodeIndexedPng, EveryCapturedPictureReadsBackAsTheNativeFile) {
  const Picture p = Sample();
  TextScreen text;
  for (int r = 0; r < TextScreen::kRows; ++r) {
    for (int c = 0; c < TextScreen::kColumns; ++c) text.cells[r][c] = static_cast<char>(' ' + (r * 7 + c) % 95);
  }
  struct Case {
    const char* name;
    IndexedPicture picture;
    int width, height;
    std::uint32_t phys_x, phys_y;
    std::size_t colours;
  };
  // The CRT frame turns each pixel into 5 by 6, so 320x200 grows to 1600x1200 with square pixels.
  // The CRT text keeps its dots and stores 27:20 instead: 720 / 27 to 400 / 20 is 4:3.
  const Case cases[] = {
      {"frame exact", ScreenPicture(p.pixels, p.palette, CaptureAspect::kExact), 320, 200, 6, 5, 256},
      {"frame crt", ScreenPicture(p.pixels, p.palette, CaptureAspect::kCrt), 1600, 1200, 1, 1, 256},
      {"text crt", TextPicture(text, false), 720, 400, 27, 20, 2},
      {"text square", TextPicture(text, true), 640, 400, 1, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto web = testing_support::ReadIndexedPng(Save(EncodeIndexedPng(c.picture), "web-picture.png"));
    const std::string native_path = testing_support::TempDir() + "/native-picture.png";
    std::string error;
    ASSERT_TRUE(WritePng(native_path, c.picture, &error)) << error;
    const auto native = testing_support::ReadIndexedPng(native_path);
    ASSERT_TRUE(web);
    ASSERT_TRUE(native);
    EXPECT_EQ(web->width, c.width);
    EXPECT_EQ(web->height, c.height);
    EXPECT_EQ(web->palette.size(), c.colours);
    EXPECT_EQ(web->phys_x, c.phys_x);
    EXPECT_EQ(web->phys_y, c.phys_y);
    EXPECT_EQ(web->pixels, c.picture.pixels);
    EXPECT_EQ(web->pixels, native->pixels);
    EXPECT_EQ(web->palette, native->palette);
    EXPECT_EQ(web->color_type, native->color_type);
    EXPECT_EQ(web->bit_depth, native->bit_depth);
    EXPECT_EQ(web->has_phys, native->has_phys);
    EXPECT_EQ(web->phys_x, native->phys_x);
    EXPECT_EQ(web->phys_y, native->phys_y);
    EXPECT_EQ(web->phys_unit, native->phys_unit);
  }
  // No picture, no file's bytes.
  EXPECT_TRUE(EncodeIndexedPng(IndexedPicture{}).empty());
}

struct Chunk {
  std::string type;
  std::vector<std::uint8_t> data;
};

// Needs four bytes from `at` on, which the checks in Chunks ensure. Each byte is widened before
// its shift, since one promoted to int could reach the sign bit at << 24. Bytes 0, 0, 1, 64 give
// 256 + 64 = 320.
std::uint32_t Be32(const std::vector<std::uint8_t>& v, std::size_t at) {
  return std::uint32_t{v[at]} << 24 | std::uint32_t{v[at + 1]} << 16 | std::uint32_t{v[at + 2]} << 8 | v[at + 3];
}

// The chunks after the signature, each checked against its CRC (zlib's).
std::vector<Chunk> Chunks(const std::vector<std::uint8_t>& png) {
  std::vector<Chunk> chunks;
  std::size_t at = 8;
  // A chunk takes 12 bytes besides its data: length, type and CRC of 4 each. This check covers the
  // read of the length, the next one the data and the CRC.
  while (at + 12 <= png.size()) {
    const std::uint32_t length = Be32(png, at);
    if (at + 12 + length > png.size()) break;
    const auto* type = png.data() + at + 4;
    // The CRC covers the type and the data but not the length, hence 4 + length bytes from the
    // type on.
    const auto crc = crc32(0, type, 4 + length);
    EXPECT_EQ(Be32(png, at + 8 + length), crc) << "CRC of chunk " << chunks.size();
    chunks.push_back({std::string(type, type + 4), std::vector<std::uint8_t>(type + 4, type + 4 + length)});
    at += 12 + length;
  }
  EXPECT_EQ(at, png.size()) << "bytes after the last whole chunk";
  return chunks;
}

// The file's layout, read without libpng: the signature, the chunks in the
// order the native writer puts them, every CRC, and image data that zlib
// inflates (checking its Adler-32) to each row after a filter byte of 0.
TEST(EncodeIndexedPng, ChunksChecksumsAndImageDataHold) {
  // Extremes for the checksum: with 0 the bytes sum to 42, with 255 to over 16 million, far past
  // the 65521 at which Adler-32 wraps.
  for (const std::uint8_t fill : {0, 1, 255}) {
    SCOPED_TRACE(int{fill});
    Picture p;
    p.pixels.fill(fill);
    p.pixels[320 * 199 + 319] = 42;
    const auto png = EncodeIndexedPng(p.pixels, p.palette);
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(std::vector<std::uint8_t>(png.begin(), png.begin() + 8),
              (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
    const auto chunks = Chunks(png);
    // With exactly five chunks there is one IDAT, so chunks[3] below holds the whole zlib stream.
    ASSERT_EQ(chunks.size(), 5u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    EXPECT_EQ(chunks[0].data, (std::vector<std::uint8_t>{0, 0, 1, 64, 0, 0, 0, 200, 8, 3, 0, 0, 0}));
    EXPECT_EQ(chunks[1].type, "PLTE");
    EXPECT_EQ(chunks[1].data.size(), 768u);
    EXPECT_EQ(chunks[2].type, "pHYs");
    EXPECT_EQ(chunks[2].data, (std::vector<std::uint8_t>{0, 0, 0, 6, 0, 0, 0, 5, 0}));
    EXPECT_EQ(chunks[3].type, "IDAT");
    EXPECT_EQ(chunks[4].type, "IEND");
    EXPECT_TRUE(chunks[4].data.empty());

    // One byte more than the expected 200 * 321 = 64200, so that a stream one byte too long still
    // inflates and then fails the size check.
    std::vector<std::uint8_t> rows(kScreenBytes + kScreenHeight + 1);
    uLongf size = rows.size();
    ASSERT_EQ(uncompress(rows.data(), &size, chunks[3].data.data(), chunks[3].data.size()), Z_OK);
    ASSERT_EQ(size, kScreenBytes + kScreenHeight);
    for (int y = 0; y < kScreenHeight; ++y) {
      const auto* row = rows.data() + y * (kScreenWidth + 1);
      ASSERT_EQ(row[0], 0) << "filter of row " << y;
      ASSERT_TRUE(std::equal(row + 1, row + 1 + kScreenWidth, p.pixels.begin() + y * kScreenWidth)) << "row " << y;
    }
  }
}

}  // namespace
}  // namespace pc::web

/*
 * Loads a PNG file through libpng into an IndexedPng, or returns nothing when the file cannot be
 * opened or read.
 */
#include "tests/support/png_reader.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace testing_support {

std::optional<IndexedPng> ReadIndexedPng(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return std::nullopt;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return std::nullopt;
  }
  IndexedPng out;
  // With no error handlers given above, libpng reports a failure in any later call by jumping back
  // to here, where its structures are freed and nothing is returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return std::nullopt;
  }
  png_init_io(png, file.get());
  png_read_info(png, info);
  out.width = static_cast<int>(png_get_image_width(png, info));
  out.height = static_cast<int>(png_get_image_height(png, info));
  out.bit_depth = png_get_bit_depth(png, info);
  out.color_type = png_get_color_type(png, info);
  png_colorp plte = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &plte, &count)) {
    for (int i = 0; i < count; ++i) out.palette.push_back({plte[i].red, plte[i].green, plte[i].blue});
  }
  png_uint_32 rx = 0, ry = 0;
  int unit = 0;
  // Without a pHYs chunk the defaults stay, so phys_unit remains -1.
  if (png_get_pHYs(png, info, &rx, &ry, &unit)) {
    out.has_phys = true;
    out.phys_x = rx;
    out.phys_y = ry;
    out.phys_unit = unit;
  }
  const auto rowbytes = png_get_rowbytes(png, info);
  out.pixels.resize(rowbytes * static_cast<std::size_t>(out.height));
  std::vector<png_bytep> rows(static_cast<std::size_t>(out.height));
  // The row pointers lead into one continuous buffer, so pixels must not be resized after this.
  // For an 8-bit indexed picture 320 wide, rowbytes is 320 and row 2 starts at byte 640.
  for (int y = 0; y < out.height; ++y) rows[y] = out.pixels.data() + rowbytes * static_cast<std::size_t>(y);
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return out;
}

}  // namespace testing_support

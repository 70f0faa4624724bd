/*
 * Writes a picture and its palette to an indexed-colour PNG through libpng. The file is opened
 * first, then the header, palette and pixel shape are written, then the rows from top to bottom.
 * Errors inside libpng come back by a long jump; errors of the file itself are checked at the end.
 */
#include "platform/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace pc {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  *error = message;
  // libpng requires that its error handler does not return, so control goes back to the setjmp in
  // WritePng.
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

}  // namespace

bool WritePng(const std::string& path, const Surface& pixels, const Palette& palette, std::string* error) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    *error = std::strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    *error = "out of memory";
    return false;
  }
  // Reached a second time after an error, with *error already set by OnPngError; the file closes
  // as its owner leaves scope.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color plte[256];
  for (int i = 0; i < 256; ++i) {
    plte[i] = {Scale6To8(palette[i].r), Scale6To8(palette[i].g), Scale6To8(palette[i].b)};
  }
  png_set_PLTE(png, info, plte, 256);
  // A pixel is 1/6 of a unit wide and 1/5 tall: 320 x 200 fills a 4:3 frame.
  png_set_pHYs(png, info, 6, 5, PNG_RESOLUTION_UNKNOWN);
  png_write_info(png, info);
  for (int y = 0; y < kScreenHeight; ++y) {
    png_write_row(png, pixels.data() + y * kScreenWidth);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
    *error = std::strerror(errno);
    return false;
  }
  // Ownership is released first so that the file is not closed twice, and a failure to close is
  // still reported.
  if (std::fclose(file.release()) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace pc

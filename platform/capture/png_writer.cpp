/*
 * Writes an indexed picture to disk through libpng, with an OutputFile holding the bytes until
 * they are complete. The callbacks report failure by jumping back to the setjmp in WritePng, which
 * frees libpng's structures and returns false; the OutputFile's destructor then drops the
 * unfinished file. The target changes only when Commit succeeds, after the last row and the end
 * chunk. The overload for a screen surface fills an IndexedPicture and takes the same path.
 */
#include "platform/capture/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/capture/output_file.h"

namespace pc {
namespace {

// Reached from the callbacks through libpng's error pointer. It lives on WritePng's stack, and
// error is the caller's own string.
struct PngState {
  std::string* error;
  int write_errno = 0;
};

// libpng requires that an error handler does not return, hence the jump. A reason that is already
// there is kept.
void OnPngError(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngState*>(png_get_error_ptr(png));
  if (state->error->empty()) *state->error = message;
  png_longjmp(png, 1);
}

// Without a handler of its own, libpng would print warnings to stderr.
void OnPngWarning(png_structp, png_const_charp) {}

void Write(png_structp png, png_bytep data, png_size_t size) {
  auto* file = static_cast<std::FILE*>(png_get_io_ptr(png));
  // Cleared so that an older errno is not taken for the cause; EIO stands in when fwrite sets
  // none.
  errno = 0;
  if (std::fwrite(data, 1, size, file) != size) {
    auto* state = static_cast<PngState*>(png_get_error_ptr(png));
    *state->error = std::strerror(errno ? errno : EIO);
    png_longjmp(png, 1);
  }
}

// Nothing to do during encoding, as Commit writes out what stdio has buffered.
void Flush(png_structp) {}

}  // namespace

bool WritePng(const std::string& path, const IndexedPicture& picture, std::string* error) {
  const auto size = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
  if (picture.width <= 0 || picture.height <= 0 || picture.pixels.size() < size || picture.colours.empty() ||
      picture.colours.size() > 256) {
    *error = "no picture";
    return false;
  }
  OutputFile file;
  if (!file.Open(path, error)) return false;
  // OnPngError fills only an empty string, so text left by the caller would hide the real reason.
  error->clear();
  PngState state{error};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Covers both failures: info is also null when png could not be made.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    *error = "out of memory";
    return false;
  }
  // Returns 0 at first and 1 after a callback's jump. png and info are set before this point and
  // stay unchanged while a jump can happen, so their values still hold here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    if (error->empty()) *error = "PNG encoder error";
    return false;  // the new file is removed; the name keeps what it held
  }
  png_set_write_fn(png, file.file(), Write, Flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> plte(picture.colours.size());
  for (std::size_t i = 0; i < plte.size(); ++i) {
    plte[i] = {picture.colours[i][0], picture.colours[i][1], picture.colours[i][2]};
  }
  png_set_PLTE(png, info, plte.data(), static_cast<int>(plte.size()));
  png_set_pHYs(png, info, picture.phys_x, picture.phys_y, PNG_RESOLUTION_UNKNOWN);
  png_text comment{};
  if (!picture.comment.empty()) {
    comment.compression = PNG_TEXT_COMPRESSION_NONE;
    comment.key = const_cast<char*>("Comment");
    comment.text = const_cast<char*>(picture.comment.c_str());
    comment.text_length = picture.comment.size();
    png_set_text(png, info, &comment, 1);
  }
  png_write_info(png, info);
  for (int y = 0; y < picture.height; ++y) {
    png_write_row(png, picture.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may reach the disk only now, so a write can still fail here after libpng has
  // finished.
  return file.Commit(error);
}

// The palette keeps its order because the pixels are indices into it. The shape works out as 320 /
// 6 to 200 / 5, or 53.3 to 40, which is 4:3.
bool WritePng(const std::string& path, const Surface& pixels, const Palette& palette, std::string* error) {
  IndexedPicture picture;
  picture.width = kScreenWidth;
  picture.height = kScreenHeight;
  picture.pixels.assign(pixels.begin(), pixels.end());
  for (const Rgb6& c : palette) picture.colours.push_back({Scale6To8(c.r), Scale6To8(c.g), Scale6To8(c.b)});
  // A pixel is 1/6 of a unit wide and 1/5 tall: 320 x 200 fills a 4:3 frame.
  picture.phys_x = 6;
  picture.phys_y = 5;
  return WritePng(path, picture, error);
}

}  // namespace pc

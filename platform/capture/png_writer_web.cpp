// WritePng for the web build: the encoder's bytes into a file of the
// in-memory file system (the page offers its screenshots as downloads),
// written in full before it takes the place of what the name held.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/capture/output_file.h"
#include "platform/capture/png_encoder.h"
#include "platform/capture/png_writer.h"
#include "platform/capture/screenshot.h"

namespace pc {

bool WritePng(const std::string& path, const IndexedPicture& picture, std::string* error) {
  const std::vector<std::uint8_t> png = web::EncodeIndexedPng(picture);
  if (png.empty()) {
    *error = "no picture";
    return false;
  }
  OutputFile file;
  if (!file.Open(path, error)) return false;
  errno = 0;
  if (std::fwrite(png.data(), 1, png.size(), file.file()) != png.size()) {
    *error = std::strerror(errno ? errno : EIO);
    return false;  // the new file is removed; the name keeps what it held
  }
  return file.Commit(error);
}

bool WritePng(const std::string& path, const Surface& pixels, const Palette& palette, std::string* error) {
  return WritePng(path, ScreenPicture(pixels, palette, CaptureAspect::kExact), error);
}

}  // namespace pc

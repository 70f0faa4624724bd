// WritePng for the web build: the encoder's bytes into a file of the
// in-memory file system (the page offers its screenshots as downloads).
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/png_writer.h"
#include "platform/web/png_encoder.h"

namespace pc {

bool WritePng(const std::string& path, const Surface& pixels, const Palette& palette, std::string* error) {
  const std::vector<std::uint8_t> png = web::EncodeIndexedPng(pixels, palette);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    *error = std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  const int write_errno = errno;
  if (std::fclose(file) != 0 || !written) {
    *error = std::strerror(written ? errno : write_errno);
    return false;
  }
  return true;
}

}  // namespace pc

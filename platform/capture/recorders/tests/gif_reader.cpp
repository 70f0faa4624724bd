/*
 * Decodes a whole GIF with giflib and replays its images in order, so that a test can compare the
 * screen after each one. An image overwrites its own rectangle and the rest carries over from the
 * frame before. Pixels stay palette indices, and the colour table in force is kept beside them.
 */
#include "platform/capture/recorders/tests/gif_reader.h"

#include <gif_lib.h>

#include <cstring>

namespace testing_support {
namespace {

// Entries past the map's own count stay black; a null map gives an all-black table.
ColourTable TableOf(const ColorMapObject* map) {
  ColourTable table{};
  for (int i = 0; map && i < map->ColorCount && i < 256; ++i) {
    table[static_cast<std::size_t>(i)] = {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue};
  }
  return table;
}

// Looks for two blocks in a row: the 11-byte application name, then 3 bytes that start with 1 and
// hold the count low byte first, so 2Ch 01h gives 300.
std::optional<int> LoopCount(const ExtensionBlock* blocks, int count) {
  for (int i = 0; i + 1 < count; ++i) {
    const auto& app = blocks[i];
    const auto& data = blocks[i + 1];
    if (app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount == 11 &&
        std::memcmp(app.Bytes, "NETSCAPE2.0", 11) == 0 && data.Function == CONTINUE_EXT_FUNC_CODE &&
        data.ByteCount == 3 && data.Bytes[0] == 1) {
      return data.Bytes[1] | (data.Bytes[2] << 8);
    }
  }
  return std::nullopt;
}

}  // namespace

ColourTable Scaled(const pc::Palette& palette) {
  ColourTable table{};
  for (std::size_t i = 0; i < palette.size(); ++i) {
    table[i] = {pc::Scale6To8(palette[i].r), pc::Scale6To8(palette[i].g), pc::Scale6To8(palette[i].b)};
  }
  return table;
}

std::optional<DecodedGif> ReadGif(const std::string& path, std::string* error) {
  int code = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
  if (!gif) {
    if (error) *error = GifErrorString(code);
    return std::nullopt;
  }
  if (DGifSlurp(gif) != GIF_OK) {
    // Read before the close, which frees `gif`.
    if (error) *error = GifErrorString(gif->Error);
    DGifCloseFile(gif, &code);
    return std::nullopt;
  }
  DecodedGif out;
  out.width = gif->SWidth;
  out.height = gif->SHeight;
  out.aspect_byte = gif->AspectByte;
  out.global_table = gif->SColorMap != nullptr;
  out.loop_count = LoopCount(gif->ExtensionBlocks, gif->ExtensionBlockCount);
  const ColourTable global = TableOf(gif->SColorMap);
  pc::Surface canvas{};
  std::vector<std::uint8_t> full(static_cast<std::size_t>(gif->SWidth) * static_cast<std::size_t>(gif->SHeight));
  for (int n = 0; n < gif->ImageCount; ++n) {
    const SavedImage& image = gif->SavedImages[n];
    // giflib keeps the extensions that come before an image with that image, so the count may be
    // found here instead.
    if (!out.loop_count) out.loop_count = LoopCount(image.ExtensionBlocks, image.ExtensionBlockCount);
    GifFrame frame;
    const GifImageDesc& d = image.ImageDesc;
    frame.rect = {d.Left, d.Top, d.Width, d.Height};
    frame.local_table = d.ColorMap != nullptr;
    frame.colours = d.ColorMap ? TableOf(d.ColorMap) : global;
    GraphicsControlBlock control{};
    if (DGifSavedExtensionToGCB(gif, n, &control) == GIF_OK) {
      frame.delay = control.DelayTime;
      frame.disposal = control.DisposalMode;
    }
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const int cx = d.Left + x, cy = d.Top + y;
        // `full` is bounded by the file's own size and `canvas` by the screen's, so of an enlarged
        // file `canvas` holds just the top left corner.
        if (cx >= 0 && cy >= 0 && cx < gif->SWidth && cy < gif->SHeight) {
          full[static_cast<std::size_t>(cy * gif->SWidth + cx)] = image.RasterBits[y * d.Width + x];
        }
        if (cx < 0 || cy < 0 || cx >= pc::kScreenWidth || cy >= pc::kScreenHeight) continue;
        canvas[static_cast<std::size_t>(cy * pc::kScreenWidth + cx)] = image.RasterBits[y * d.Width + x];
      }
    }
    // Copied, because the next image is drawn over the same two canvases.
    frame.picture = canvas;
    frame.canvas = full;
    out.frames.push_back(frame);
  }
  DGifCloseFile(gif, &code);
  return out;
}

}  // namespace testing_support

/*
 * Reads a WebP file in two passes over the same bytes in memory. The demuxer first lists the
 * stored frames with their rectangles, durations and flags; the animation decoder then plays the
 * file and adds the end time and the composed canvas to each. The passes are paired by position,
 * so a differing frame count is an error, not a partial result.
 */
#include "platform/capture/recorders/tests/webp_reader.h"

#include <webp/demux.h>

#include <fstream>
#include <iterator>

namespace testing_support {

std::optional<DecodedWebp> ReadWebp(const std::string& path, std::string* error) {
  auto fail = [error](const std::string& why) -> std::optional<DecodedWebp> {
    if (error) *error = why;
    return std::nullopt;
  };
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot open " + path);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only points into bytes, which must outlive both the demuxer and the decoder.
  const WebPData data{bytes.data(), bytes.size()};

  DecodedWebp out;
  WebPDemuxer* demux = WebPDemux(&data);
  if (!demux) return fail("not a complete WebP file");
  out.width = static_cast<int>(WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH));
  out.height = static_cast<int>(WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT));
  out.loop_count = static_cast<int>(WebPDemuxGetI(demux, WEBP_FF_LOOP_COUNT));
  out.background = WebPDemuxGetI(demux, WEBP_FF_BACKGROUND_COLOR);
  WebPIterator it;
  // Frame numbers start at 1; 0 would ask for the last frame.
  if (WebPDemuxGetFrame(demux, 1, &it)) {
    do {
      WebpFrame f;
      f.left = it.x_offset;
      f.top = it.y_offset;
      f.width = it.width;
      f.height = it.height;
      f.duration = it.duration;
      f.blend = it.blend_method == WEBP_MUX_BLEND;
      f.dispose = it.dispose_method == WEBP_MUX_DISPOSE_BACKGROUND;
      out.frames.push_back(std::move(f));
    } while (WebPDemuxNextFrame(&it));
    WebPDemuxReleaseIterator(&it);
  }
  WebPDemuxDelete(demux);

  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return fail("libwebp does not match its header");
  options.color_mode = MODE_BGRA;  // in memory, little-endian 0xAARRGGBB
  options.use_threads = 0;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (!decoder) return fail("the animation decoder refuses the file");
  std::size_t i = 0;
  while (WebPAnimDecoderHasMoreFrames(decoder)) {
    std::uint8_t* canvas = nullptr;
    int timestamp = 0;
    // The bound is checked before out.frames[i] is touched, in case the decoder yields more frames
    // than the demuxer listed.
    if (!WebPAnimDecoderGetNext(decoder, &canvas, &timestamp) || i >= out.frames.size()) {
      WebPAnimDecoderDelete(decoder);
      return fail("frame " + std::to_string(i) + " does not decode");
    }
    auto& f = out.frames[i++];
    f.timestamp = timestamp;
    const std::size_t pixels = static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height);
    f.canvas.resize(pixels);
    for (std::size_t p = 0; p < pixels; ++p) {
      const std::uint8_t* c = canvas + 4 * p;
      // The decoder owns canvas and reuses it for the next frame, so the pixels are copied out.
      // Bytes 7D 00 FF FF become 0xFFFF007D.
      f.canvas[p] = std::uint32_t{c[3]} << 24 | std::uint32_t{c[2]} << 16 | std::uint32_t{c[1]} << 8 | c[0];
    }
  }
  WebPAnimDecoderDelete(decoder);
  // Catches a decoder that ends early, which would leave the remaining frames without a canvas.
  if (i != out.frames.size()) return fail("the decoder gave " + std::to_string(i) + " frames");
  return out;
}

}  // namespace testing_support

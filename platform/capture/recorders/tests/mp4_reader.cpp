/*
 * Decodes the video stream of an MP4 with FFmpeg's libraries and gathers what a test can compare:
 * the stream's properties, the number of frames, the first and last pictures, and whether the
 * index precedes the frames. ReadMp4 opens the container, picks the stream, feeds its packets to
 * the decoder and hands each picture to `take`. Failures after the opening are kept in `result`,
 * so that they all reach the clean-up at the end.
 */
#include "platform/capture/recorders/tests/mp4_reader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <fstream>

namespace testing_support {
namespace {

// Whether the top-level boxes have moov before mdat.
bool IndexFirst(const std::string& path) {
  // Steps from box to box by the sizes in their headers, without reading the contents. A file that
  // ends before either box is found gives false.
  std::ifstream in(path, std::ios::binary);
  for (;;) {
    unsigned char header[8];
    if (!in.read(reinterpret_cast<char*>(header), 8)) return false;
    std::uint64_t size =
        std::uint64_t{header[0]} << 24 | std::uint64_t{header[1]} << 16 | std::uint64_t{header[2]} << 8 | header[3];
    const std::string type(reinterpret_cast<char*>(header + 4), 4);
    if (type == "moov") return true;
    if (type == "mdat") return false;
    // A size of 1 says that the real one follows in 64 bits. The size counts the header too, of
    // which 16 bytes are read by then, hence the 16 taken off.
    if (size == 1) {
      unsigned char big[8];
      if (!in.read(reinterpret_cast<char*>(big), 8)) return false;
      size = 0;
      for (unsigned char b : big) size = size << 8 | b;
      in.seekg(static_cast<std::streamoff>(size - 16), std::ios::cur);
    } else if (size >= 8) {
      in.seekg(static_cast<std::streamoff>(size - 8), std::ios::cur);
    } else {
      // Size 0 means a box that runs to the end of the file, and 2 to 7 could not even hold the
      // header, so there is no next box to go to.
      return false;
    }
  }
}

}  // namespace

std::optional<DecodedMp4> ReadMp4(const std::string& path, std::string* error) {
  auto fail = [error](const std::string& why) -> std::optional<DecodedMp4> {
    if (error) *error = why;
    return std::nullopt;
  };
  AVFormatContext* format = nullptr;
  // A failed avformat_open_input leaves nothing to free, so returning directly is fine here.
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return fail("cannot open " + path);
  DecodedMp4 out;
  std::optional<DecodedMp4> result;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* convert = nullptr;
  const AVCodec* decoder = nullptr;
  int index = -1;
  auto take = [&](AVFrame* f) {
    ++out.frames;
    std::vector<std::uint32_t> rgb(static_cast<std::size_t>(f->width) * static_cast<std::size_t>(f->height));
    convert = sws_getCachedContext(convert, f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width,
                                   f->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    std::uint8_t* planes[1] = {reinterpret_cast<std::uint8_t*>(rgb.data())};
    const int strides[1] = {f->width * 4};
    sws_scale(convert, f->data, f->linesize, 0, f->height, planes, strides);
    // BGRA bytes read as a little-endian word are AARRGGBBh; the mask drops the alpha and leaves
    // RRGGBBh.
    for (auto& p : rgb) p &= 0xFFFFFFu;
    // Copied before the move below, so a video of one frame has it as both first and last.
    if (out.frames == 1) out.first = rgb;
    out.last = std::move(rgb);
  };
  if (avformat_find_stream_info(format, nullptr) < 0) {
    result = fail("no stream information");
  } else if ((index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0)) < 0 || !decoder) {
    result = fail("no video stream");
  } else {
    AVStream* stream = format->streams[index];
    out.codec = avcodec_get_name(stream->codecpar->codec_id);
    const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(stream->codecpar->format));
    out.pixel_format = name ? name : "";
    out.width = stream->codecpar->width;
    out.height = stream->codecpar->height;
    out.rate_num = stream->avg_frame_rate.num;
    out.rate_den = stream->avg_frame_rate.den;
    out.duration = format->duration > 0 ? static_cast<double>(format->duration) / AV_TIME_BASE : 0;
    codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, stream->codecpar);
    if (avcodec_open2(codec, decoder, nullptr) < 0) {
      result = fail("cannot open the decoder");
    } else {
      bool failed = false;
      while (!failed && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index) {
          // A packet may yield no picture or several, as the decoder can hold some back, so
          // pictures are taken until it has no more to give.
          failed = avcodec_send_packet(codec, packet) < 0;
          while (!failed && avcodec_receive_frame(codec, frame) == 0) take(frame);
        }
        av_packet_unref(packet);
      }
      // The null packet tells the decoder that the stream has ended, which releases the pictures
      // it still holds; without it they would be missing from the count and from `last`.
      avcodec_send_packet(codec, nullptr);
      while (!failed && avcodec_receive_frame(codec, frame) == 0) take(frame);
      out.index_first = IndexFirst(path);
      result = failed ? fail("a packet does not decode") : std::optional<DecodedMp4>(std::move(out));
    }
  }
  // These calls accept null, which is what `convert` and `codec` still are after an early failure.
  sws_freeContext(convert);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&codec);
  avformat_close_input(&format);
  return result;
}

}  // namespace testing_support

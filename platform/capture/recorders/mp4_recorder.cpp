#include "platform/capture/recorders/mp4_recorder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <array>
#include <numeric>

namespace pc {
namespace {

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace

struct Mp4Recorder::Encoder {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* convert = nullptr;
  int width = 0, height = 0;
  std::vector<std::uint32_t> bgra;  // the screen in its colours, before scaling and conversion

  ~Encoder() {
    sws_freeContext(convert);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    if (format) {
      if (format->pb) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }

  // Opens everything for a file at `path`; returns "" or why not.
  std::string Open(const std::string& path, FrameRate rate) {
    int rc = avformat_alloc_output_context2(&format, nullptr, "mp4", path.c_str());
    if (rc < 0 || !format) return AvError(rc);
    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264) h264 = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!h264) return "this FFmpeg has no H.264 encoder";
    stream = avformat_new_stream(format, nullptr);
    codec = avcodec_alloc_context3(h264);
    frame = av_frame_alloc();
    packet = av_packet_alloc();
    if (!stream || !codec || !frame || !packet) return "out of memory";

    const auto gcd = std::gcd(rate.frames, rate.seconds);
    const AVRational frame_rate{static_cast<int>(rate.frames / gcd), static_cast<int>(rate.seconds / gcd)};
    codec->width = width;
    codec->height = height;
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->time_base = av_inv_q(frame_rate);
    codec->framerate = frame_rate;
    codec->sample_aspect_ratio = {1, 1};
    // sRGB pictures in the BT.601 matrix of the converter, limited range.
    codec->colorspace = AVCOL_SPC_SMPTE170M;
    codec->color_range = AVCOL_RANGE_MPEG;
    codec->color_primaries = AVCOL_PRI_BT709;
    codec->color_trc = AVCOL_TRC_IEC61966_2_1;
    // Four threads of x264: at 1600 x 1200 each holds frames of its own, and
    // its default (1.5 a core) took 630 MB here for 0.5 ms a frame less.
    codec->thread_count = 4;
    codec->gop_size = 2 * frame_rate.num / frame_rate.den;  // a key frame every two seconds
    if (format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Fast enough to keep up with 70 frames a second at 1600 x 1200 on a
    // busy machine (see the capture benchmarks).
    av_opt_set(codec->priv_data, "preset", "superfast", 0);
    av_opt_set(codec->priv_data, "tune", "animation", 0);
    av_opt_set(codec->priv_data, "crf", "18", 0);
    if ((rc = avcodec_open2(codec, h264, nullptr)) < 0) return AvError(rc);
    if ((rc = avcodec_parameters_from_context(stream->codecpar, codec)) < 0) return AvError(rc);
    stream->time_base = codec->time_base;
    stream->avg_frame_rate = frame_rate;

    frame->format = codec->pix_fmt;
    frame->width = width;
    frame->height = height;
    if ((rc = av_frame_get_buffer(frame, 0)) < 0) return AvError(rc);
    // Scaled by whole pixels (5 times across, 6 or 5 times down: point
    // sampling repeats each pixel) and converted in one pass.
    convert = sws_getContext(kScreenWidth, kScreenHeight, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P, SWS_POINT,
                             nullptr, nullptr, nullptr);
    if (!convert) return "cannot convert the picture to yuv420p";
    bgra.resize(kScreenBytes);

    if ((rc = avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) return AvError(rc);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0);
    rc = avformat_write_header(format, &options);
    av_dict_free(&options);
    if (rc < 0) return AvError(rc);
    return "";
  }

  // Hands the encoder a frame (or, with nullptr, the end) and writes every
  // packet it gives back; returns "" or why not.
  std::string Encode(AVFrame* picture) {
    int rc = avcodec_send_frame(codec, picture);
    if (rc < 0) return AvError(rc);
    for (;;) {
      rc = avcodec_receive_packet(codec, packet);
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) break;
      if (rc < 0) return AvError(rc);
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      rc = av_interleaved_write_frame(format, packet);
      if (rc < 0) return AvError(rc);
    }
    if (format->pb->error < 0) return AvError(format->pb->error);
    return "";
  }

  std::string Picture(const Surface& screen, const Palette& palette, std::int64_t pts) {
    std::array<std::uint32_t, 256> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
      const Rgb6 c = palette[i];
      colours[i] = 0xFF000000u | std::uint32_t{Scale6To8(c.r)} << 16 | std::uint32_t{Scale6To8(c.g)} << 8 |
                   std::uint32_t{Scale6To8(c.b)};
    }
    for (std::size_t i = 0; i < kScreenBytes; ++i) bgra[i] = colours[screen[i]];
    int rc = av_frame_make_writable(frame);
    if (rc < 0) return AvError(rc);
    const std::uint8_t* planes[1] = {reinterpret_cast<const std::uint8_t*>(bgra.data())};
    const int strides[1] = {kScreenWidth * 4};
    sws_scale(convert, planes, strides, 0, kScreenHeight, frame->data, frame->linesize);
    frame->pts = pts;
    return Encode(frame);
  }
};

Mp4Recorder::Mp4Recorder(RecorderSettings settings, std::FILE* messages)
    : settings_(std::move(settings)), report_(settings_, messages) {
  std::string error;
  if (!file_.Open(settings_.path, &error)) {
    report_.CannotWrite(error);
    return;
  }
  av_log_set_level(AV_LOG_ERROR);
  auto encoder = std::make_unique<Encoder>();
  encoder->width = Width();
  encoder->height = Height(settings_);
  error = encoder->Open(file_.writing_path(), RecordingRate(settings_.fps));
  if (!error.empty()) {
    encoder.reset();
    file_.Abandon();
    report_.CannotWrite(error);
    return;
  }
  encoder_ = std::move(encoder);
}

Mp4Recorder::~Mp4Recorder() { Finish(); }

void Mp4Recorder::FrameComplete(const Surface& frame, const Palette& palette) {
  if (!encoder_) return;
  const std::string error = encoder_->Picture(frame, palette, static_cast<std::int64_t>(frames_));
  if (!error.empty()) {
    Fail(error);
    return;
  }
  if (std::string why; report_.FrameCounted(&frames_, &why)) {
    Finish();
    report_.Stopped(why, frames_);
  }
}

void Mp4Recorder::Finish() noexcept {
  if (!encoder_) return;
  if (frames_ == 0) {
    // No frame: what the name held stays as it was.
    encoder_.reset();
    file_.Abandon();
    report_.NothingRecorded();
    return;
  }
  std::string error = encoder_->Encode(nullptr);
  // The comment goes into the movie's header, which the trailer writes.
  try {
    if (error.empty() && settings_.comment) {
      if (const std::string comment = settings_.comment(); !comment.empty()) {
        av_dict_set(&encoder_->format->metadata, "comment", comment.c_str(), 0);
      }
    }
  } catch (...) {
    error = "out of memory";
  }
  if (error.empty()) {
    const int rc = av_write_trailer(encoder_->format);
    if (rc < 0) error = AvError(rc);
  }
  if (error.empty()) {
    const int rc = avio_closep(&encoder_->format->pb);
    if (rc < 0) error = AvError(rc);
  }
  if (!error.empty()) {
    Fail(error);
    return;
  }
  encoder_.reset();
  if (!file_.Commit(&error)) {
    report_.CannotWrite(error);
    return;
  }
  report_.EndProgressLine(frames_);
}

void Mp4Recorder::Fail(const std::string& reason) noexcept {
  encoder_.reset();
  file_.Abandon();
  report_.CannotWrite(reason);
}

}  // namespace pc

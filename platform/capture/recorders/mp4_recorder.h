// Recording the completed mode-13h frames into an MP4 video (H.264 through
// FFmpeg's libraries), for sharing where a video is wanted.
//
// Lossy by nature (4:2:0 colour, a compressed picture): the exact recordings
// are the WebP and the GIF. Every completed frame is one video frame at the
// recording's constant rate (70.086 frames a second for the default pacing),
// scaled by whole pixels to 1600 x 1200 (5 x 6 each, the 4:3 of a CRT) or to
// 1600 x 1000 with square pixels; yuv420p, and the index in front of the
// frames so that a browser starts playing at once. The bytes go to a new file
// beside the target, which takes the target's place at Finish.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/capture/frame_timing.h"
#include "platform/capture/output_file.h"
#include "platform/capture/recorders/recorder.h"
#include "platform/capture/recorders/recorder_settings.h"
#include "platform/pc/surface.h"

namespace pc {

class Mp4Recorder final : public Recorder {
 public:
  // Opens the file and the encoder at once; a failure is reported on
  // `messages` and leaves the recorder stopped (recording() is false).
  explicit Mp4Recorder(RecorderSettings settings, std::FILE* messages = stderr);
  ~Mp4Recorder() override;
  Mp4Recorder(const Mp4Recorder&) = delete;
  Mp4Recorder& operator=(const Mp4Recorder&) = delete;

  void FrameComplete(const Machine& machine) override { FrameComplete(machine.frame_buffer, machine.palette()); }
  void FrameComplete(const Surface& frame, const Palette& palette);
  // Encodes what the encoder holds back, writes the index in front and moves
  // the file into place. Safe to call more than once.
  void Finish() noexcept override;
  void EndProgressLine() override { report_.EndProgressLine(frames_); }

  bool recording() const override { return encoder_ != nullptr; }
  std::uint64_t frames() const override { return frames_; }
  const std::string& path() const override { return settings_.path; }

  // The size of the video for these settings.
  static int Width() { return 1600; }
  static int Height(const RecorderSettings& settings) { return settings.square ? 1000 : 1200; }

 private:
  struct Encoder;

  void Fail(const std::string& reason) noexcept;

  RecorderSettings settings_;
  RecordingReport report_;
  OutputFile file_;
  std::unique_ptr<Encoder> encoder_;
  std::uint64_t frames_ = 0;
};

}  // namespace pc

// Recording the completed mode-13h frames into a lossless animated WebP, as
// they come.
//
// Every frame is stored exactly (its pixels in the colours of its palette),
// only the rectangle that changed since the frame before, and shows for whole
// milliseconds that keep the running time on the frame rate: at 70.086 frames
// a second, 14 and 15 ms, frame n starting within 1 ms of n / 70.086 s. The
// container is written here, one frame chunk at a time, so memory stays the
// same however long the recording; each frame's picture is compressed by
// libwebp's lossless encoder. The bytes go to a new file beside the target,
// which takes the target's place at Finish.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/capture/changed_rect.h"
#include "platform/capture/frame_timing.h"
#include "platform/capture/output_file.h"
#include "platform/capture/recorders/recorder.h"
#include "platform/capture/recorders/recorder_settings.h"
#include "platform/pc/surface.h"

namespace pc {

class WebpRecorder final : public Recorder {
 public:
  // Opens the file at once; a failure is reported on `messages` and leaves
  // the recorder stopped (recording() is false).
  explicit WebpRecorder(RecorderSettings settings, std::FILE* messages = stderr);
  ~WebpRecorder() override;
  WebpRecorder(const WebpRecorder&) = delete;
  WebpRecorder& operator=(const WebpRecorder&) = delete;

  void FrameComplete(const Machine& machine) override { FrameComplete(machine.frame_buffer, machine.palette()); }
  void FrameComplete(const Surface& frame, const Palette& palette);
  // Writes the pending frame, completes the file and moves it into place.
  // Safe to call more than once.
  void Finish() noexcept override;
  void EndProgressLine() override { report_.EndProgressLine(frames_); }

  bool recording() const override { return file_.is_open(); }
  std::uint64_t frames() const override { return frames_; }
  const std::string& path() const override { return settings_.path; }

 private:
  bool Write(const void* data, std::size_t size);
  void WriteHeader();
  // The comment as an XMP chunk after the frames, flagged in VP8X.
  void WriteComment(const std::string& comment);
  void WritePending();
  void Fail(const std::string& reason) noexcept;
  void Stop(const std::string& why) noexcept;

  RecorderSettings settings_;
  RecordingReport report_;
  OutputFile file_;
  MillisecondClock clock_;
  PixelScale scale_;
  std::uint64_t frames_ = 0;
  std::uint64_t written_ = 0;  // bytes in the file
  int write_error_ = 0;

  // The last frame seen, not yet written: its picture, palette, the part of
  // it that changed and how long it shows.
  Surface last_{};
  Palette last_palette_{};
  bool pending_ = false;
  Rect pending_rect_{};
  std::uint64_t pending_duration_ = 0;

  std::vector<std::uint32_t> argb_;    // the rectangle to encode
  std::vector<std::uint8_t> encoded_;  // libwebp's output for it
};

}  // namespace pc

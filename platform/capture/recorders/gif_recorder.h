// Recording the completed mode-13h frames into an animated GIF, as they come.
//
// The frame bytes are the image and the palette is the colour table, so the
// file holds the exact pictures. Only the rectangle that changed since the
// frame before is stored (the rest is kept), and the delays follow the frame
// rate. The file is written as it goes and memory stays the same however long
// the recording; Finish() writes what is pending and the trailer. The bytes go
// to a new file beside the target, which takes the target's place at Finish.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/capture/changed_rect.h"
#include "platform/capture/recorders/recorder.h"
#include "platform/capture/recorders/recorder_settings.h"
#include "platform/pc/machine.h"
#include "platform/pc/surface.h"

namespace pc {

// The display times of successive frames at a frame rate, in hundredths of a
// second: frame k ends at k / fps seconds, rounded to the nearest hundredth,
// and shows for the difference from the end of the frame before. At 70 frames
// a second that gives 1, 2, 1, 2, ... with 100 in every 70 frames.
class FrameDelays {
 public:
  // A rate of 0 (unpaced) counts as the nominal rate of mode 13h.
  explicit FrameDelays(int fps);
  unsigned Next();

 private:
  std::uint64_t fps_;
  std::uint64_t frames_ = 0;
  std::uint64_t shown_ = 0;  // hundredths up to the end of the last frame
};

class GifRecorder final : public Recorder {
 public:
  // Opens the file at once; a failure is reported on `messages` and leaves
  // the recorder stopped (recording() is false).
  explicit GifRecorder(RecorderSettings settings, std::FILE* messages = stderr);
  ~GifRecorder() override;
  GifRecorder(const GifRecorder&) = delete;
  GifRecorder& operator=(const GifRecorder&) = delete;

  void FrameComplete(const Machine& machine) override;
  // Writes the pending frame and the trailer and closes the file.
  void Finish() noexcept override;
  void EndProgressLine() override;

  bool recording() const override;
  std::uint64_t frames() const override { return frames_; }
  const std::string& path() const override { return settings_.path; }

 private:
  struct Writer;

  void WritePending();
  void Fail(const std::string& what) noexcept;

  RecorderSettings settings_;
  RecordingReport report_;
  std::unique_ptr<Writer> writer_;
  FrameDelays delays_;
  PixelScale scale_;
  std::uint64_t frames_ = 0;
  std::vector<std::uint8_t> row_;  // one scaled row

  // The last frame seen, not yet written: its picture, palette, the part of
  // it that changed and how long it shows.
  Surface last_{};
  Palette last_palette_{};
  Palette global_palette_{};
  bool pending_ = false;
  Rect pending_rect_{};
  unsigned pending_delay_ = 0;
};

}  // namespace pc

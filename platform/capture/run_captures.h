// What a run keeps of the screen: the --screenshot taken on leaving mode 13h,
// the --record recording, and the hot keys that save a screenshot or start and
// stop a recording. The host holds them as one object through this interface.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/capture/capture_format.h"
#include "platform/capture/capture_scale.h"
#include "platform/pc/machine.h"

namespace pc {

struct CapturesSettings {
  std::string program;     // names the stamped files and the messages
  std::string screenshot;  // saved on leaving mode 13h and at the end; empty for none
  int fps = 0;             // the pacing, for the delays of a recording; 0 for unpaced
  // Screenshots and recordings as the exact 320 x 200, or 4:3 by whole pixels.
  CaptureAspect capture_aspect = CaptureAspect::kExact;
  // The window shows square pixels (not the CRT's 4:3): screenshots of the
  // text screen in eight-dot cells, not nine, and the pixels of an MP4 5 x 5,
  // not 5 x 6.
  bool square_pixels = false;
  // What the recording hot key writes; unset: WebP, or GIF without it.
  std::optional<CaptureFormat> record_format = std::nullopt;
  // Where the hot keys' screenshots and recordings go, made when first
  // needed; empty for the current folder.
  std::string screenshot_folder = {};
  std::string recording_folder = {};
  // What the files say of the run beyond the picture (its changed numbers),
  // asked for as each is written; empty, or no function, for nothing.
  std::function<std::string()> note = {};
};

enum class RecordingStart { kRecording, kNotWritten, kUnsupported };

class Captures {
 public:
  virtual ~Captures() = default;

  // Records the frames from the next one on. A file that cannot be written is
  // reported and the run goes on without it. `progress` shows the count of
  // frames now and then.
  virtual RecordingStart StartRecording(const std::string& path, bool progress) = 0;
  virtual bool recording() const = 0;
  // The frames of a recording that its hot key started, so far; nothing
  // while none runs.
  virtual std::optional<std::uint64_t> HotKeyRecordingFrames() const = 0;

  virtual void FrameComplete(const Machine& machine) = 0;
  // The machine is about to leave mode 13h: the --screenshot is taken, if a
  // frame was completed since mode 13h was set.
  virtual void LeavingGraphics(const Machine& machine) noexcept = 0;
  // A console line is about to be written.
  virtual void BeforeConsoleLine() = 0;

  // The hot keys: a screenshot (of the text screen too, as the window shows
  // it), and a recording started or stopped, in stamped files of their
  // folders; each says what it did on the messages, with the whole path, and
  // returns it in short for a display to show ("screenshot saved: NAME").
  virtual std::string SaveStampedScreenshot(const Machine& machine) = 0;
  virtual std::string ToggleRecording() = 0;

  // The run is over, however it ended: the last screenshot, and the recording
  // closed.
  virtual void Finish(const Machine& machine) noexcept = 0;
};

// Messages go to `messages` as "<program>: ...".
std::unique_ptr<Captures> MakeCaptures(CapturesSettings settings, std::FILE* messages = stderr);

// "<program>-<YYYYmmdd-HHMMSS><extension>" at the local time, with "-2", "-3",
// ... added while `exists` says that the name is taken.
std::string StampedName(std::string_view program, const std::tm& local_time, std::string_view extension,
                        const std::function<bool(const std::string&)>& exists);

}  // namespace pc

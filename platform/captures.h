// What a run keeps of the screen: the --screenshot taken on leaving mode 13h,
// the --record recording, and the hot keys that save a screenshot or start and
// stop a recording. The host holds them as one object through this interface.
#pragma once

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/machine.h"

namespace pc {

struct CapturesSettings {
  std::string program;     // names the stamped files and the messages
  std::string screenshot;  // saved on leaving mode 13h and at the end; empty for none
  int fps = 0;             // the pacing, for the delays of a recording; 0 for unpaced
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

  virtual void FrameComplete(const Machine& machine) = 0;
  // The machine is about to leave mode 13h.
  virtual void LeavingGraphics(const Machine& machine) noexcept = 0;
  // A console line is about to be written.
  virtual void BeforeConsoleLine() = 0;

  // The hot keys: a screenshot, and a recording started or stopped, in
  // stamped files of the current directory; each says what it did.
  virtual void SaveStampedScreenshot(const Machine& machine) = 0;
  virtual void ToggleRecording() = 0;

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

// A recording of the completed mode-13h frames into a file, as they come.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/capture/recorders/recorder_settings.h"
#include "platform/pc/machine.h"

namespace pc {

class Recorder {
 public:
  virtual ~Recorder() = default;

  virtual void FrameComplete(const Machine& machine) = 0;
  // Writes what is pending and closes the file, however the run ended. Safe
  // to call more than once.
  virtual void Finish() noexcept = 0;
  // Other output is about to go to the terminal: the progress line, if
  // shown, is completed with the present count.
  virtual void EndProgressLine() = 0;

  // False once finished or stopped by an error.
  virtual bool recording() const = 0;
  virtual std::uint64_t frames() const = 0;
  virtual const std::string& path() const = 0;
};

// Opens the recording at once, in the format its name ends in (.gif, .webp,
// .mp4); a file that cannot be written is reported on `messages` and gives a
// recorder that is stopped already. Null when this build has no recorder of
// that format.
std::unique_ptr<Recorder> MakeRecorder(RecorderSettings settings, std::FILE* messages);

}  // namespace pc

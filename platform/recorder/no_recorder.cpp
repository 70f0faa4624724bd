// A build without giflib records nothing.
#include "platform/recorder/recorder.h"

namespace pc {

std::unique_ptr<Recorder> MakeRecorder(RecorderSettings, std::FILE*) { return nullptr; }

}  // namespace pc

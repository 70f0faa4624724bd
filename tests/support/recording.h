// A recording made by a test: its file in a fresh folder, and the recorder's
// messages caught in a file of their own.
#pragma once

#include <cstdio>
#include <string>

#include "platform/capture/recorders/recorder_settings.h"
#include "tests/support/run_program.h"

namespace testing_support {

struct Recording {
  explicit Recording(const std::string& extension = "gif")
      : folder(TempDir()), path(folder + "/r." + extension), messages(std::tmpfile()) {}
  ~Recording() { std::fclose(messages); }
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  // What the recorder has written to `messages` so far.
  std::string Messages() const {
    std::fflush(messages);
    std::rewind(messages);
    std::string text;
    for (int c; (c = std::fgetc(messages)) != EOF;) text.push_back(static_cast<char>(c));
    return text;
  }
  // Settings for "prog" recording to `path`, without a look at the disk's room.
  pc::RecorderSettings Settings(int fps = 70, pc::CaptureAspect aspect = pc::CaptureAspect::kExact) const {
    pc::RecorderSettings s{path, "prog", fps, false, aspect};
    s.free_space = {};
    return s;
  }

  std::string folder;
  std::string path;
  std::FILE* messages;
};

}  // namespace testing_support

// The four programs as their end-to-end tests meet them: the built binary,
// the lines each writes (written out here as the programs are to write them,
// typos included) and the pictures of its frames.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

// Port 60h at every frame start of a headless run that types nothing while
// drawing: the release of the Enter that started the program.
inline constexpr std::uint8_t kEnterBreak = 0x9C;

struct ProgramEntry {
  std::string name;                  // as on the command line, "plasma-fixed"
  std::string binary;                // path of the built program
  std::vector<std::string> intro;    // written before the prompt
  std::vector<std::string> closing;  // written after the animation
  std::string help_keys;             // the line of --help that says which keys it takes
  // Everything a run that ends on its own writes: the lines of introduction,
  // then the closing lines.
  std::vector<std::string> Text() const;
  bool reads_queue() const { return !intro.empty(); }  // plasma-palette reads port 60h instead
};

const ProgramEntry& PlasmaArray();
const ProgramEntry& PlasmaFixed();
const ProgramEntry& PlasmaTricks();
const ProgramEntry& PlasmaPalette();
// All four, in the order of the series.
const std::vector<const ProgramEntry*>& AllPrograms();
// The three that write text and read keys from the BIOS queue.
const std::vector<const ProgramEntry*>& QueuePrograms();

// The pictures of frames 1, 2, ... of one program, as it draws them.
class FrameSequence {
 public:
  // plasma-palette's frames also depend on the byte on port 60h at each
  // frame start; the others ignore `port`.
  explicit FrameSequence(const ProgramEntry& program, std::uint8_t port = kEnterBreak);
  ~FrameSequence();
  FrameSequence(const FrameSequence&) = delete;
  FrameSequence& operator=(const FrameSequence&) = delete;

  // The screen after the next frame.
  const std::vector<std::uint8_t>& Next();
  int frame() const { return frame_; }

 private:
  struct Tables;
  std::unique_ptr<Tables> tables_;
  const ProgramEntry& program_;
  std::uint8_t port_;
  int frame_ = 0;
  std::vector<std::uint8_t> screen_;
};

// The screen after `frames` frames (0: the cleared screen of mode 13h).
std::vector<std::uint8_t> ScreenAfter(const ProgramEntry& program, int frames, std::uint8_t port = kEnterBreak);

}  // namespace testing_support

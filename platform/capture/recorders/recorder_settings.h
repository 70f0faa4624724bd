// What every recorder (GIF, WebP, MP4) shares: its settings, and how it
// reports its progress, its stop and a file system that is filling up.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/capture/capture_scale.h"
#include "platform/capture/output_file.h"

namespace pc {

// A recording stops while this much room is left on its file system.
inline constexpr std::uint64_t kRecordingReserve = std::uint64_t{64} << 20;

struct RecorderSettings {
  std::string path;
  std::string program;    // for messages: "<program>: recording stopped: ..."
  int fps = 0;            // the pacing; 0 for unpaced
  bool progress = false;  // show the count of frames now and then
  CaptureAspect aspect = CaptureAspect::kExact;
  // MP4 only, which is always scaled by whole pixels: square pixels (5 x 5)
  // in place of the CRT's 5 x 6.
  bool square = false;
  // What the file says of its frames beyond the pictures (their changed
  // numbers), asked for when the file is completed: WebP's XMP, MP4's
  // comment, a GIF's comment extension. Empty, or no function, for nothing.
  std::function<std::string()> comment = {};
  std::uint64_t reserve = kRecordingReserve;
  FreeSpaceProbe free_space = FreeBytes;
};

// The recorder's lines on standard error, and its watch over the disk.
class RecordingReport {
 public:
  RecordingReport(const RecorderSettings& settings, std::FILE* messages) : settings_(settings), messages_(messages) {}

  // "\r<program>: recording '<path>': <n> frames", every 70 frames when
  // progress is asked for; the line is completed before anything else.
  void FrameDone(std::uint64_t frames);
  void EndProgressLine(std::uint64_t frames);
  // "<program>: recording stopped: cannot write '<path>': <reason>"
  void CannotWrite(const std::string& reason);
  // "<program>: recording stopped: <why>; '<path>' holds <n> frames", unless
  // completing the file failed and said so already.
  void Stopped(const std::string& why, std::uint64_t frames);
  // "<program>: no frame was recorded: '<path>' not written"
  void NothingRecorded();
  // Checked every few frames: true (once) when the file system of the file
  // has less than the reserve left, with the reason in *why.
  bool RunningOutOfRoom(std::uint64_t frames, std::string* why);
  // One more frame in the file: counted in *frames, shown as progress, and
  // true when the disk has little room left (RunningOutOfRoom).
  bool FrameCounted(std::uint64_t* frames, std::string* why);

 private:
  void Line(const std::string& text);

  const RecorderSettings& settings_;
  std::FILE* messages_;
  bool progress_shown_ = false;
  bool failed_ = false;  // a write failure was reported
};

}  // namespace pc

/*
 * Writes a recording's lines to the terminal and watches the room left on its file system.
 * FrameCounted chains the steps for one frame: count it, show progress, then look at the disk. The
 * shared state is progress_shown_, which tells the other messages that an unfinished line must be
 * ended first.
 */
#include "platform/capture/recorders/recorder_settings.h"

#include "platform/base/messages.h"

namespace pc {
namespace {

// How often the count of frames is shown, and the free room looked at.
constexpr std::uint64_t kProgressEvery = 70;
constexpr std::uint64_t kRoomEvery = 16;

// Rounds down: 64 << 20 bytes give "64 MB", one byte less gives "63 MB".
std::string Megabytes(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

}  // namespace

void RecordingReport::Line(const std::string& text) {
  std::fprintf(messages_, "%s%s: %s%s", progress_shown_ ? LineEnd(messages_) : "", settings_.program.c_str(),
               text.c_str(), LineEnd(messages_));
  std::fflush(messages_);
  progress_shown_ = false;
}

void RecordingReport::FrameDone(std::uint64_t frames) {
  if (!settings_.progress || frames % kProgressEvery != 0) return;
  std::fprintf(messages_, "\r%s: recording '%s': %llu frames", settings_.program.c_str(), settings_.path.c_str(),
               static_cast<unsigned long long>(frames));
  std::fflush(messages_);
  progress_shown_ = true;
}

void RecordingReport::EndProgressLine(std::uint64_t frames) {
  if (!progress_shown_) return;
  // The carriage return overwrites the line shown, whose count may be up to 69 frames old.
  std::fprintf(messages_, "\r%s: recording '%s': %llu frames%s", settings_.program.c_str(), settings_.path.c_str(),
               static_cast<unsigned long long>(frames), LineEnd(messages_));
  std::fflush(messages_);
  progress_shown_ = false;
}

void RecordingReport::CannotWrite(const std::string& reason) {
  // Keeps a later Stopped from saying that the file holds frames.
  failed_ = true;
  Line("recording stopped: cannot write '" + settings_.path + "': " + reason);
}

void RecordingReport::Stopped(const std::string& why, std::uint64_t frames) {
  if (failed_) return;
  Line("recording stopped: " + why + "; '" + settings_.path + "' holds " + std::to_string(frames) + " frames");
}

void RecordingReport::NothingRecorded() { Line("no frame was recorded: '" + settings_.path + "' not written"); }

bool RecordingReport::FrameCounted(std::uint64_t* frames, std::string* why) {
  ++*frames;
  FrameDone(*frames);
  return RunningOutOfRoom(*frames, why);
}

bool RecordingReport::RunningOutOfRoom(std::uint64_t frames, std::string* why) {
  if (frames % kRoomEvery != 0 || !settings_.free_space) return false;
  const auto free = settings_.free_space(settings_.path);
  // Unknown free room counts as enough, and so does exactly the reserve.
  if (!free || *free >= settings_.reserve) return false;
  *why = "only " + Megabytes(*free) + " left on its file system";
  return true;
}

}  // namespace pc

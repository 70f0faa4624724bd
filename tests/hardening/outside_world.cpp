/*
 * Checks a recording's bytes against the format its name ends in, and waits for a child process
 * with a time limit. The check yields an empty string for a valid file and otherwise the reason,
 * so a test can print it. The two parts share no state.
 */
#include "outside_world.h"

#include <signal.h>
#include <sys/wait.h>

#include <cstdint>
#include <thread>

namespace outside_world {
namespace {

// The cast to unsigned char comes first because a signed char of 0x80 or more would widen with its
// upper bits set and spoil the other bytes. The caller makes sure that four bytes exist at the
// offset.
std::uint32_t Le32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

std::uint32_t Be32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

}  // namespace

std::string WhyNotValid(const std::string& name, const std::string& b) {
  if (b.find("This program") != std::string::npos || b.find("plasma-fixed:") != std::string::npos) {
    return "console text in the file";
  }
  const std::string ext = std::filesystem::path(name).extension().string();
  if (ext == ".gif") {
    if (b.rfind("GIF89a", 0) != 0) return "no GIF signature";
    // The signature matched, so the string is not empty and back() is allowed.
    if (b.back() != '\x3b') return "no GIF trailer";
    return "";
  }
  if (ext == ".webp") {
    if (b.size() < 12 || b.rfind("RIFF", 0) != 0 || b.compare(8, 4, "WEBP") != 0) return "no WebP signature";
    // RIFF's size field leaves out the first 8 bytes: a file of 108 bytes must say 100.
    if (Le32(b, 4) + 8 != b.size()) return "the RIFF size is not the file's";
    return "";
  }
  if (ext == ".mp4") {
    // Top-level boxes end to end, with the file type first and the movie
    // header somewhere.
    bool movie = false;
    std::size_t at = 0;
    while (at + 8 <= b.size()) {
      const std::uint32_t size = Be32(b, at);
      if (at == 0 && b.compare(4, 4, "ftyp") != 0) return "no file type box first";
      if (b.compare(at + 4, 4, "moov") == 0) movie = true;
      // A box's size counts its own 8-byte header; stopping here also keeps a size of 0 from
      // looping forever.
      if (size < 8) return "a box of size " + std::to_string(size);
      at += size;
    }
    // A box of 100 bytes starting at 24 in a file of 120 puts the offset at 124, so a cut file
    // fails here, as do 1 to 7 stray bytes at the end.
    if (at != b.size()) return "the boxes do not end at the end of the file";
    return movie ? "" : "no movie box";
  }
  return "unknown format";
}

Ended WaitFor(pid_t pid, std::chrono::milliseconds timeout) {
  Ended e;
  for (const auto limit = std::chrono::steady_clock::now() + timeout;;) {
    // With WNOHANG a running child gives 0, so the loop goes on; the child is looked at before the
    // clock, even with a timeout of zero.
    if (waitpid(pid, &e.status, WNOHANG) == pid) return e;
    if (std::chrono::steady_clock::now() > limit) break;
    std::this_thread::sleep_for(5ms);
  }
  e.timed_out = true;
  kill(pid, SIGKILL);
  // Waits without WNOHANG so that the killed child is reaped and leaves no zombie; the status is
  // then usually that of SIGKILL, so callers look at timed_out first.
  waitpid(pid, &e.status, 0);
  return e;
}

}  // namespace outside_world

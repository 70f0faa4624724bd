// Runs a built program as a user would, and collects what it did.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

struct RunResult {
  std::string out;     // standard output
  std::string err;     // standard error
  int exit_code = -1;  // exit status, or 128 + signal when killed
  int signal = 0;      // the signal that ended it, 0 when it exited
  bool timed_out = false;
  long max_rss_kb = 0;  // peak resident memory of the program
};

// Runs `program` with `args`, standard input from /dev/null, and waits at
// most `timeout` (then kills it and sets timed_out). Standard output goes to
// `stdout_fd` when one is given (and `out` stays empty).
RunResult Run(const std::string& program, const std::vector<std::string>& args,
              std::chrono::milliseconds timeout = std::chrono::seconds(60), int stdout_fd = -1);

// The address sanitizer holds freed memory back and adds its own shadow: a
// program's memory is measured only without it.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kMeasuresMemory = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kMeasuresMemory = false;
#else
inline constexpr bool kMeasuresMemory = true;
#endif
#else
inline constexpr bool kMeasuresMemory = true;
#endif

// The most memory the running process `pid` has held, in kB (0 when not
// known).
long PeakKilobytes(pid_t pid);

// Splits text into lines (without their line ends).
std::vector<std::string> Lines(const std::string& text);

// A fresh empty directory for a test's files, removed with what it holds when
// the test program ends.
std::string TempDir();

// Runs `body` in a child process whose files may grow to `bytes` at most (a
// write past that fails as on a full disk, with EFBIG) and returns its exit
// status, or 128 + signal.
int InChildWithFileLimit(std::uint64_t bytes, const std::function<int()>& body);

}  // namespace testing_support

// What the end-to-end tests that drive other programs share: waiting with a
// deadline, finding a tool, the environment a child gets, and ending a child
// whatever the test's result.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// Every wait of these tests is for something that happens promptly; the
// limit only keeps a broken run from hanging.
inline constexpr std::chrono::seconds kPatience{60};

// Asks `done` every `step` until it says yes (true) or `limit` has passed
// (false).
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = kPatience,
             std::chrono::milliseconds step = std::chrono::milliseconds(20));

// The path of an installed program, or "" when it is not installed.
std::string FindTool(const std::string& name);

// This process's environment without the variables that name a display
// (DISPLAY, WAYLAND_DISPLAY) or start with one of `drop`, and with
// DISPLAY=display when one is given.
std::vector<std::string> Environment(const std::string& display, const std::vector<std::string>& drop = {});

// The environment variables that say which terminal a process is in: a
// program started in a terminal of its own must not see those of the test's.
const std::vector<std::string>& TerminalVariables();

// Asks the process to end (SIGTERM), waits a little, then kills it, and
// reaps it. Nothing happens for a pid <= 0.
void EndChild(pid_t pid, std::chrono::milliseconds grace = std::chrono::seconds(2));

// A child that is ended when this goes out of scope, however the test ends.
class ChildGuard {
 public:
  explicit ChildGuard(pid_t pid = -1) : pid_(pid) {}
  ~ChildGuard() { End(); }
  ChildGuard(const ChildGuard&) = delete;
  ChildGuard& operator=(const ChildGuard&) = delete;
  pid_t pid() const { return pid_; }
  void End() {
    EndChild(pid_);
    pid_ = -1;
  }

 private:
  pid_t pid_;
};

}  // namespace testing_support

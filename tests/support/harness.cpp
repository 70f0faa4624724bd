/*
 * Polls for conditions, looks up tools, builds environments for children and ends child processes.
 */
#include "tests/support/harness.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string_view>
#include <thread>

extern char** environ;

namespace testing_support {

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit, std::chrono::milliseconds step) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    // The deadline is looked at only after done() has said no, so done() is asked at least once,
    // even with a limit of zero.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

std::string FindTool(const std::string& name) {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    std::string path = std::string(dir) + "/" + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

std::vector<std::string> Environment(const std::string& display, const std::vector<std::string>& drop) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view v(*e);
    bool keep = !v.starts_with("DISPLAY=") && !v.starts_with("WAYLAND_DISPLAY=");
    for (const std::string& prefix : drop) keep = keep && !v.starts_with(prefix);
    if (keep) env.emplace_back(v);
  }
  if (!display.empty()) env.push_back("DISPLAY=" + display);
  return env;
}

const std::vector<std::string>& TerminalVariables() {
  // Environment() compares these as prefixes. "TMUX" has no equals sign and so also drops names
  // such as TMUX_PANE; the others match one exact name.
  static const std::vector<std::string> names = {"TMUX", "STY=", "TERM=", "COLORTERM="};
  return names;
}

void EndChild(pid_t pid, std::chrono::milliseconds grace) {
  // To kill(), zero or a negative pid means a group of processes, not one child.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // waitpid() gives 0 while the child still runs. Its pid (now reaped) and -1 (no such child) both
  // end the wait.
  const bool ended =
      WaitFor([pid] { return waitpid(pid, nullptr, WNOHANG) != 0; }, grace, std::chrono::milliseconds(10));
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

}  // namespace testing_support

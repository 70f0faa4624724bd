// A program in a real terminal: a tmux pane of a tmux server of its own,
// driven with its keys, and what the tests read of the processes in it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/programs.h"

namespace testing_support {

// s in single quotes for a shell.
std::string Quote(const std::string& s);

// The whole of a file of digits (and a line end) as a positive number.
std::optional<pid_t> Number(const std::string& text);

// Whether tmux is installed.
bool HaveTmux();

// One tmux server of its own, with one 100 x 40 pane running the program
// from a shell script that notes the terminal settings around it.
class Pane {
 public:
  // `prelude`: shell commands run in the pane before the program.
  explicit Pane(const std::string& env, const std::string& program = PlasmaFixed().binary,
                const std::string& graphics = "--terminal-graphics=half", const std::string& prelude = "");
  // An interactive shell with job control instead, at a "$ " prompt.
  struct Shell {};
  explicit Pane(Shell);
  ~Pane();
  Pane(const Pane&) = delete;
  Pane& operator=(const Pane&) = delete;

  std::string Tmux(const std::string& args) const;
  std::string Capture(bool escapes = false) const;
  void Keys(const std::string& keys) const;

  // Polls until the condition holds; generous, as a loaded machine is slow.
  template <typename F>
  bool WaitFor(F condition, std::chrono::seconds limit = std::chrono::seconds(30)) const {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
  }
  bool Shows(const std::string& text, bool escapes = false) const;
  std::optional<int> Code() const;
  // The program's process id, or 0 when the script never wrote one.
  pid_t Pid() const;
  std::string Settings(const char* which) const;
  std::string Format(const std::string& f) const;
  const std::string& Socket() const { return socket_; }

 private:
  static std::string NewSocket();

  std::string dir_, socket_;
};

// A running child of `parent` by the name `name`, or 0.
pid_t ChildOf(pid_t parent, const std::string& name);

// The pane's program has given the terminal back as it found it: its
// settings, the normal screen and the cursor.
void ExpectRestored(const Pane& pane);

}  // namespace testing_support

// Starts a built program (or a tool a test needs) and lets a test act on it
// while it runs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace testing_support {

// How a child is started: its arguments, environment, working directory and
// where its standard streams go.
struct Launch {
  std::vector<std::string> argv;                // argv[0] is the path of the program
  std::optional<std::vector<std::string>> env;  // nothing: this process's own
  std::string dir;                              // working directory; empty: ours
  std::string in = "/dev/null";                 // standard input, opened for reading
  // Standard output and error: a descriptor of ours when one is given (err_fd
  // 1: where the child's standard output went), else a file created afresh at
  // the path, else ours.
  int out_fd = -1, err_fd = -1;
  std::string out_path, err_path;
  std::vector<int> close_fds;  // descriptors of ours that the child does not get
  bool new_session = false;    // a session of its own: no controlling terminal
};

// Starts the child; throws std::runtime_error when it cannot be started.
pid_t Spawn(const Launch& launch);

// The exit status of a waitpid() status: the exit code, or 128 + the signal
// that killed the process, as a shell reports it.
int ExitCode(int wait_status);

// The whole content of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

class Process {
 public:
  // Starts `program` with `args`, standard input from /dev/null and its
  // output into files of a fresh directory.
  Process(const std::string& program, const std::vector<std::string>& args);
  ~Process();  // kills the program if it still runs
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  void Signal(int sig) const;
  // What the program has written to standard output so far.
  std::string OutputSoFar() const;
  // Waits at most `timeout` until standard output holds `lines` lines.
  bool WaitForLines(std::size_t lines, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
  // Waits at most `timeout` for the end (then kills it and sets timed_out).
  RunResult Wait(std::chrono::milliseconds timeout = std::chrono::seconds(60));

 private:
  pid_t pid_ = -1;
  std::string out_path_, err_path_;
};

}  // namespace testing_support

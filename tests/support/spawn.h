// Starts a built program and lets a test act on it while it runs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace testing_support {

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

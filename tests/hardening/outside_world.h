// What the tests of what the outside hands a run share: a folder of their
// own and a wait for a child with a limit.
#ifndef TESTS_HARDENING_OUTSIDE_WORLD_H_
#define TESTS_HARDENING_OUTSIDE_WORLD_H_

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

#include "tests/support/spawn.h"

namespace outside_world {

using namespace std::chrono_literals;

// A fresh folder, removed with everything in it at the end.
struct Folder {
  Folder() : path(testing_support::TempDir()) {}
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  std::string operator/(const std::string& name) const { return path + "/" + name; }
  std::string path;
};

struct Ended {
  int status = 0;  // as waitpid() gives it
  bool timed_out = false;
};

// Whether the bytes are a whole file of the format its name says: the
// signature, and the outer structure closed to the last byte.
std::string WhyNotValid(const std::string& name, const std::string& b);

// Waits at most `timeout` for `pid`, then kills it.
Ended WaitFor(pid_t pid, std::chrono::milliseconds timeout = 30s);

}  // namespace outside_world

#endif  // TESTS_HARDENING_OUTSIDE_WORLD_H_

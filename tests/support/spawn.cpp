/*
 * Turns a Launch into a running child through posix_spawn, and wraps such a child so that a test
 * can signal it, watch its output grow and collect its result. The wrapped child writes to files,
 * so it never blocks on an unread pipe and its output can be reread from the start at any time. A
 * positive process id means the child has not been reaped by the wrapper; Wait reaps it and resets
 * the id, after which signals and the destructor do nothing.
 */
#include "tests/support/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testing_support {
namespace {

// A descriptor wins over a path; with neither, no action is added and the child inherits our
// stream.
void Redirect(posix_spawn_file_actions_t* actions, int target, int fd, const std::string& path) {
  if (fd >= 0) posix_spawn_file_actions_adddup2(actions, fd, target);
  else if (!path.empty())
    posix_spawn_file_actions_addopen(actions, target, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
}

std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> p;
  // The pointers lead into the caller's strings, which must outlive their use.
  for (const auto& s : strings) p.push_back(const_cast<char*>(s.c_str()));
  p.push_back(nullptr);
  return p;
}

}  // namespace

pid_t Spawn(const Launch& launch) {
  if (launch.argv.empty()) throw std::runtime_error("nothing to start");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, launch.in.c_str(), O_RDONLY, 0);
  Redirect(&actions, 1, launch.out_fd, launch.out_path);
  // The child carries out the actions in the order added. Standard output is already in place
  // here, so an err_fd of 1 follows it to wherever it went.
  Redirect(&actions, 2, launch.err_fd, launch.err_path);
  // Closed after the duplications, so a descriptor can serve as a stream and still be closed under
  // its old number.
  for (int fd : launch.close_fds) posix_spawn_file_actions_addclose(&actions, fd);
  // Comes after the opens: relative stream paths count from our directory, but a relative argv[0]
  // from the child's.
  if (!launch.dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, launch.dir.c_str());
  std::vector<char*> argv = Pointers(launch.argv);
  std::vector<char*> envp;
  // An empty list is not the same as none: it gives the child an empty environment, while none
  // passes on ours.
  if (launch.env) envp = Pointers(*launch.env);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (launch.new_session) posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), launch.env ? envp.data() : environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + launch.argv[0]);
  return pid;
}

// exit(3) gives 3 and SIGKILL gives 128 + 9 = 137; a status that is neither an exit nor a death by
// signal gives -1.
int ExitCode(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Process::Process(const std::string& program, const std::vector<std::string>& args) {
  const std::string dir = TempDir();
  out_path_ = dir + "/out";
  err_path_ = dir + "/err";
  Launch launch;
  launch.argv.push_back(program);
  launch.argv.insert(launch.argv.end(), args.begin(), args.end());
  launch.out_path = out_path_;
  launch.err_path = err_path_;
  pid_ = Spawn(launch);
}

Process::~Process() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void Process::Signal(int sig) const {
  if (pid_ > 0) kill(pid_, sig);
}

std::string Process::OutputSoFar() const { return ReadFile(out_path_); }

bool Process::WaitForLines(std::size_t lines, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // A last line without its line end counts too, so "a\nb" already satisfies 2.
  while (Lines(OutputSoFar()).size() < lines) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

RunResult Process::Wait(std::chrono::milliseconds timeout) {
  RunResult result;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (pid_ > 0) {
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      result.timed_out = true;
      kill(pid_, SIGKILL);
      // After the kill this wait can block, as the end is near. The status then normally shows
      // signal 9, so exit_code is 137 beside timed_out.
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The id is free for reuse once reaped, so it is dropped before anything could signal it again.
  pid_ = -1;
  result.exit_code = ExitCode(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = ReadFile(out_path_);
  result.err = ReadFile(err_path_);
  return result;
}

}  // namespace testing_support

/*
 * Prepares and supervises the child processes of the window tests. A caller builds a variable list
 * with Environment, passes it through ForTheProgram when the child is the program under test, and
 * hands it to Spawn, whose pid must later be waited for, by Reap or by the caller. Nothing here
 * changes the test's own environment.
 */
#include "window_ends_harness.h"

#include <unistd.h>

#include <fstream>
#include <string_view>
#include <utility>

#include "tests/support/spawn.h"

extern char** environ;

namespace window_ends {

// Looks in three fixed directories, not in PATH; an empty result means not found, which callers
// test for.
std::string FindTool(const char* name) {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    std::string path = std::string(dir) + "/" + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

std::vector<std::string> Environment(const std::string& display, const std::vector<std::string>& without) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view v(*e);
    if (v.starts_with("DISPLAY=") || v.starts_with("WAYLAND_DISPLAY=")) continue;
    // A prefix match, so an entry needs its "=": "XDG" alone would drop every variable that starts
    // so.
    if (std::any_of(without.begin(), without.end(), [&](const std::string& w) { return v.starts_with(w); })) continue;
    env.emplace_back(v);
  }
  if (!display.empty()) env.push_back("DISPLAY=" + display);
  return env;
}

#ifdef __SANITIZE_ADDRESS__
std::string LoadedLibrary(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    const auto slash = line.rfind('/');
    // Compares only the start of the file name, so "libasan.so" also finds "libasan.so.8".
    if (slash != std::string::npos && line.compare(slash + 1, name.size(), name) == 0) {
      return line.substr(line.find('/'));
    }
  }
  return "";
}

std::vector<std::string> ForTheProgram(std::vector<std::string> env) {
  std::string lsan = "LSAN_OPTIONS=print_suppressions=0:suppressions=" PLASMA_LEAK_SUPPRESSIONS;
  for (auto& e : env) {
    // Inherited options are folded into the one new entry, and the emptied strings erased below,
    // so the name is not left in the list twice.
    if (e.starts_with("LSAN_OPTIONS="))
      lsan += ":" + std::exchange(e, "").substr(std::string_view("LSAN_OPTIONS=").size());
  }
  std::erase(env, std::string());
  env.push_back(lsan);
  const std::string runtime = LoadedLibrary("libasan.so");
  for (const char* driver :
       {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/aarch64-linux-gnu/dri/swrast_dri.so",
        "/usr/lib64/dri/swrast_dri.so", "/usr/lib/dri/swrast_dri.so"}) {
    if (!runtime.empty() && access(driver, R_OK) == 0) {
      // The sanitizer's runtime has to come before other preloaded libraries, or it refuses to
      // start.
      env.push_back("LD_PRELOAD=" + runtime + " " + driver);
      break;
    }
  }
  return env;
}
#else
std::vector<std::string> ForTheProgram(std::vector<std::string> env) { return env; }
#endif

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& dir,
            const std::string& name, int close_fd, const std::string& out) {
  testing_support::Launch launch;
  launch.argv = args;
  launch.env = env;
  launch.dir = dir;
  launch.out_path = out.empty() ? dir + "/" + name + ".out" : out;
  launch.err_path = dir + "/" + name + ".err";
  // 0 is a valid descriptor, so only a negative value means none.
  if (close_fd >= 0) launch.close_fds.push_back(close_fd);
  return testing_support::Spawn(launch);
}

bool Reap(pid_t pid, std::chrono::milliseconds limit) {
  for (const auto end = Clock::now() + limit; Clock::now() < end;) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(5ms);
  }
  kill(pid, SIGKILL);
  // Blocks until the killed child is collected, so no zombie stays behind.
  waitpid(pid, nullptr, 0);
  return false;
}

// Xlib's default handler ends the process, and a window can vanish between being listed and being
// queried.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace window_ends

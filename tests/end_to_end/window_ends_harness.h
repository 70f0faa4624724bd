// What the window-end tests share: a virtual X server of their own (with a
// window manager when asked), the programs started in it with their output
// in files, and the environment that a run in a window needs.
#ifndef TESTS_END_TO_END_WINDOW_ENDS_HARNESS_H_
#define TESTS_END_TO_END_WINDOW_ENDS_HARNESS_H_

#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

// Last: its macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace window_ends {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string FindTool(const char* name);

// The environment, with the display replaced (or removed, when empty), and
// without the variables named in `without` ("NAME=").
std::vector<std::string> Environment(const std::string& display, const std::vector<std::string>& without = {});

// Under AddressSanitizer, what the program's leak check needs with a window:
// the blocks that the D-Bus library keeps are suppressed by name, and the GL
// driver that the X library loads is kept loaded to the end (put in first,
// after the sanitizer's runtime), so that the blocks it still holds are seen
// as held rather than as leaks of a library that is gone.
std::vector<std::string> ForTheProgram(std::vector<std::string> env);

// Standard output and error into NAME.out and NAME.err in `dir`, or
// standard output into `out` when one is given.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& dir,
            const std::string& name, int close_fd = -1, const std::string& out = "");

// Waits at most `limit` for the child to end; kills it when it does not.
bool Reap(pid_t pid, std::chrono::milliseconds limit);

int IgnoreXErrors(Display*, XErrorEvent*);

// A virtual X server, with a window manager when asked and one is there.
class XServer {
 public:
  ~XServer() {
    if (x_) XCloseDisplay(x_);
    for (pid_t pid : {wm_, server_}) {
      if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
      }
    }
  }

  bool Start(const std::string& dir, bool with_wm) {
    const std::string xvfb = FindTool("Xvfb");
    int fds[2];
    if (xvfb.empty() || pipe(fds) != 0) return false;
    server_ = Spawn(
        {xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"},
        Environment(""), dir, "xvfb", fds[0]);
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    for (const auto end = Clock::now() + 30s; Clock::now() < end && number.find('\n') == std::string::npos;) {
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[32];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) return false;
    name_ = ":" + number.substr(0, number.find('\n'));
    x_ = XOpenDisplay(name_.c_str());
    if (!x_) return false;
    XSetErrorHandler(IgnoreXErrors);
    if (const std::string wm = FindTool("openbox"); with_wm && !wm.empty()) {
      wm_ = Spawn({wm, "--sm-disable"}, Environment(name_), dir, "wm");
      const Atom check = XInternAtom(x_, "_NET_SUPPORTING_WM_CHECK", False);
      for (const auto end = Clock::now() + 30s; Clock::now() < end && !HasProperty(check);) {
        std::this_thread::sleep_for(20ms);
      }
    }
    XSelectInput(x_, DefaultRootWindow(x_), SubstructureNotifyMask);
    XSync(x_, False);
    return true;
  }

  // Takes the windows made and destroyed since the last call into `live`,
  // waiting at most `wait` for the first event.
  void Follow(std::vector<Window>* live, std::chrono::milliseconds wait) {
    if (XPending(x_) == 0) {
      pollfd p{ConnectionNumber(x_), POLLIN, 0};
      poll(&p, 1, static_cast<int>(wait.count()));
    }
    while (XPending(x_) > 0) {
      XEvent e;
      XNextEvent(x_, &e);
      if (e.type == CreateNotify && !e.xcreatewindow.override_redirect) live->push_back(e.xcreatewindow.window);
      if (e.type == DestroyNotify) std::erase(*live, e.xdestroywindow.window);
    }
  }

  // Forgets the events so far (the windows of an earlier run).
  void Drain() {
    XSync(x_, False);
    while (XPending(x_) > 0) {
      XEvent e;
      XNextEvent(x_, &e);
    }
  }

  const std::string& name() const { return name_; }
  Display* x() const { return x_; }

 private:
  bool HasProperty(Atom property) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(x_, DefaultRootWindow(x_), property, 0, 1, False, AnyPropertyType, &type,
                                          &format, &items, &after, &data) == Success &&
                       type != 0 && items > 0;
    if (data) XFree(data);
    return found;
  }

  pid_t server_ = -1, wm_ = -1;
  std::string name_;
  Display* x_ = nullptr;
};

}  // namespace window_ends

#endif  // TESTS_END_TO_END_WINDOW_ENDS_HARNESS_H_

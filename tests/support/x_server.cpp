/*
 * Runs Xvfb, and openbox if asked, as child processes and holds the test's own connection to the
 * server. Start learns the display number through a pipe, connects, and only then launches the
 * window manager and waits for it to announce itself. Stop undoes all of this; Start calls it
 * first, and again when the server gives no number or no connection. HasProperty and Screenshot
 * use the connection, so they need a successful Start.
 */
#include "tests/support/x_server.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "tests/support/harness.h"
#include "tests/support/spawn.h"

// Last: its macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace testing_support {
namespace {

// Windows come and go while a test looks at them: a request about one that
// has just gone fails, and the caller sees an empty answer.
int IgnoreXErrors(::Display*, XErrorEvent*) { return 0; }

// Starts a process with standard output and error in `log`, in the folder
// of the log; close_fd is not passed on.
pid_t SpawnLogged(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& log,
                  int close_fd = -1) {
  Launch launch;
  launch.argv = args;
  launch.env = env;
  launch.out_path = log;
  launch.err_fd = 1;  // the log just opened
  launch.dir = log.substr(0, log.rfind('/'));
  if (close_fd >= 0) launch.close_fds.push_back(close_fd);
  try {
    return Spawn(launch);
  } catch (const std::runtime_error&) {
    return -1;
  }
}

}  // namespace

bool XServer::Start(const std::string& dir, const XServerOptions& options) {
  Stop();
  const std::string xvfb = FindTool("Xvfb");
  if (xvfb.empty()) return false;
  int fds[2];
  if (pipe(fds) != 0) return false;
  std::vector<std::string> args = {xvfb,        "-displayfd", std::to_string(fds[1]), "-screen", "0", options.screen,
                                   "-nolisten", "tcp"};
  if (options.no_reset) args.push_back("-noreset");
  pid_ = SpawnLogged(args, Environment(""), dir + "/xvfb.log", fds[0]);
  // The parent's copy of the write end must be closed, or a server that dies early would not show
  // up as end of file and the loop below would run to its deadline.
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (pid_ > 0 && std::chrono::steady_clock::now() < deadline && number.find('\n') == std::string::npos) {
    // The short timeout lets the loop look at the deadline again while the server is silent.
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[32];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    // The number may arrive in pieces, and only the newline shows that it is complete: "99" and a
    // newline become ":99" below.
    number.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) {
    Stop();
    return false;
  }
  name_ = ":" + number.substr(0, number.find('\n'));
  x_ = XOpenDisplay(name_.c_str());
  if (!x_) {
    Stop();
    return false;
  }
  // Xlib's default handler ends the process on an error. The handler is global to the process, so
  // it covers every connection.
  XSetErrorHandler(IgnoreXErrors);
  if (options.window_manager) {
    if (const std::string wm = FindTool("openbox"); !wm.empty()) {
      const Atom check = XInternAtom(x_, "_NET_SUPPORTING_WM_CHECK", False);
      wm_pid_ = SpawnLogged({wm, "--sm-disable"}, Environment(name_), dir + "/wm.log");
      // A window manager sets this property on the root once it has taken charge. If it does not
      // appear in time, or openbox is not installed, has_wm_ stays false and Start still succeeds.
      has_wm_ = WaitFor([&] { return HasProperty(DefaultRootWindow(x_), check); });
    }
  }
  return true;
}

void XServer::Stop() {
  // Closed while the server still lives, because Xlib ends the process when it finds a connection
  // broken.
  if (x_) XCloseDisplay(x_);
  x_ = nullptr;
  EndChild(pid_);
  pid_ = -1;
  EndChild(wm_pid_);
  wm_pid_ = -1;
  has_wm_ = false;
}

bool XServer::HasProperty(unsigned long window, unsigned long property) const {
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = nullptr;
  // One unit of data is enough, as only presence matters. The call also succeeds for a property
  // that does not exist, with type 0, hence the checks of type and item count.
  const bool found = XGetWindowProperty(x_, window, property, 0, 1, False, AnyPropertyType, &type, &format, &items,
                                        &after, &data) == Success &&
                     type != 0 && items > 0;
  if (data) XFree(data);
  return found;
}

std::vector<std::uint32_t> XServer::Screenshot(int* width, int* height) const {
  const Window root = DefaultRootWindow(x_);
  XWindowAttributes a{};
  XGetWindowAttributes(x_, root, &a);
  *width = a.width;
  *height = a.height;
  std::vector<std::uint32_t> pixels;
  XImage* image =
      XGetImage(x_, root, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
  // On failure the result is empty, though the width and height have already been set.
  if (!image) return pixels;
  pixels.reserve(static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height));
  for (int y = 0; y < a.height; ++y) {
    // Rows follow one another from the top, so pixel (x, y) is at index y * width + x.
    for (int x = 0; x < a.width; ++x) pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
  }
  XDestroyImage(image);
  return pixels;
}

}  // namespace testing_support

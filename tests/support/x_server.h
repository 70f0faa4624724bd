// A virtual X server of a test's own (Xvfb on a free display), with a
// window manager when asked, ended with everything it started however the
// test ends.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// Xlib's Display, whose header's macros would clash with others: its name is
// the library's.
struct _XDisplay;  // NOLINT(bugprone-reserved-identifier)

namespace testing_support {

struct XServerOptions {
  std::string screen = "1280x1024x24";
  bool window_manager = false;  // openbox, as a desktop has, when installed
  bool no_reset = false;        // the server stays as it is when its last client leaves
};

class XServer {
 public:
  XServer() = default;
  ~XServer() { Stop(); }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // Starts the server (a running one is stopped first), its log in
  // dir/xvfb.log, and the window manager's in dir/wm.log. False when it did
  // not start (see the log).
  bool Start(const std::string& dir, const XServerOptions& options = {});
  // Ends the server and the window manager, as when the desktop session
  // ends; the test's own connection is closed first.
  void Stop();

  const std::string& name() const { return name_; }  // ":N"
  _XDisplay* x() const { return x_; }
  bool running() const { return pid_ > 0; }
  bool has_wm() const { return has_wm_; }
  bool HasProperty(unsigned long window, unsigned long property) const;
  // The whole screen, as 0xRRGGBB.
  std::vector<std::uint32_t> Screenshot(int* width, int* height) const;

 private:
  pid_t pid_ = -1, wm_pid_ = -1;
  bool has_wm_ = false;
  std::string name_;
  _XDisplay* x_ = nullptr;
};

}  // namespace testing_support

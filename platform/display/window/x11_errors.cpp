#include "platform/display/window/x11_errors.h"

#ifdef PLASMA_WINDOW_X11
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <mutex>
#endif

namespace pc::window {

#ifdef PLASMA_WINDOW_X11
namespace {

using XErrorHandlerFn = int (*)(Display*, XErrorEvent*);
XErrorHandlerFn g_previous = nullptr;

// A window manager destroys the frame it put around the window when the
// window is hidden or closed, and may do so between two requests that SDL
// makes about it (where the window sits in its frame, say). The answer to
// the second one is that the window is gone, which is no fault of the
// program and no reason to end it.
// The same holds for a window that another client destroyed, where the GL
// extension says it in its own words.
int g_glx_errors = -1;  // the extension's first error code
// A window that went while it was being set up takes with it what was made
// for it: the graphics context drawn with in it (never made, or freed), the
// GL context made for it.
constexpr int kGlxBadContext = 0, kGlxBadDrawable = 2, kGlxBadCurrentWindow = 5, kGlxBadCurrentDrawable = 11,
              kGlxBadWindow = 12;

bool AboutAWindowThatWent(int code) {
  if (code == BadWindow || code == BadDrawable || code == BadGC) return true;
  if (g_glx_errors < 0) return false;
  const int glx = code - g_glx_errors;
  return glx == kGlxBadContext || glx == kGlxBadDrawable || glx == kGlxBadCurrentWindow ||
         glx == kGlxBadCurrentDrawable || glx == kGlxBadWindow;
}

int OnXError(Display* display, XErrorEvent* error) {
  if (AboutAWindowThatWent(error->error_code)) return 0;
  return g_previous ? g_previous(display, error) : 0;
}

bool OnX11(SDL_Window* window, SDL_SysWMinfo* info) {
  SDL_VERSION(&info->version);
  return SDL_GetWindowWMInfo(window, info) && info->subsystem == SDL_SYSWM_X11;
}

// Set before the handler is installed.
void (*g_lost)(void*) = nullptr;
void* g_lost_context = nullptr;
Display* g_display = nullptr;

// The X library holds the connection's lock for the thread that met the
// loss while it calls this; it is given back here, or the next thread to
// use the connection (the GL library's clean-up at exit) waits for good.
void ReturnToTheCaller(Display* display, void*) { XUnlockDisplay(display); }

// The X library calls this on the first call that finds a connection gone,
// then the connection's exit handler, which by default ends the process.
int OnConnectionLost(Display*) {
  if (g_lost) g_lost(g_lost_context);
  return 0;
}

Display* DisplayOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  return OnX11(window, &info) ? info.info.x11.display : nullptr;
}

}  // namespace

void TolerateVanishedWindows() {
  static std::once_flag installed;
  std::call_once(installed, [] { g_previous = XSetErrorHandler(OnXError); });
}

void TolerateVanishedGlWindows(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!OnX11(window, &info)) return;
  static std::once_flag known;
  std::call_once(known, [&] {
    int opcode = 0, event = 0, error = 0;
    if (XQueryExtension(info.info.x11.display, "GLX", &opcode, &event, &error)) g_glx_errors = error;
  });
}

void SurviveLostConnection(SDL_Window* window, void (*lost)(void*), void* context) {
  Display* display = DisplayOf(window);
  if (!display) return;
  g_lost = lost;
  g_lost_context = context;
  g_display = display;
  XSetIOErrorHandler(OnConnectionLost);
  // With an exit handler that returns, the call that met the loss returns,
  // and every later call on the connection does nothing.
  XSetIOErrorExitHandler(display, ReturnToTheCaller, nullptr);
}

int ConnectionFd(SDL_Window* window) {
  Display* display = DisplayOf(window);
  return display ? ConnectionNumber(display) : -1;
}

unsigned long XWindowOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  return OnX11(window, &info) ? info.info.x11.window : 0;
}

namespace {

// Whether a window at most `depth` levels under `parent` (the window
// manager's frames put a level between) carries this process's number.
bool HasWindowOfProcess(Display* display, Window parent, int depth) {
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", True);
  if (pid_atom == None) return false;
  Window root = 0, up = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return false;
  bool found = false;
  for (unsigned int i = 0; i < count && !found; ++i) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) == Success &&
        data) {
      found =
          format == 32 && items == 1 && *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(getpid());
      XFree(data);
    }
    if (!found && depth > 1) found = HasWindowOfProcess(display, children[i], depth - 1);
  }
  if (children) XFree(children);
  return found;
}

}  // namespace

WindowProbe::WindowProbe() : display_(XOpenDisplay(nullptr)) {}

WindowProbe::~WindowProbe() {
  if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

bool WindowProbe::Gone(unsigned long id) {
  if (!display_) return false;
  Display* display = static_cast<Display*>(display_);
  // A window that is gone answers with an error, which the handler that
  // TolerateVanishedWindows installed passes over.
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, id, &attributes) != 0) return false;
  // SDL may have put another window in its place (for the renderer): gone
  // only when no window of this process is left.
  return !HasWindowOfProcess(display, DefaultRootWindow(display), 2);
}

bool EventsQueued(SDL_Window* window) {
  Display* display = DisplayOf(window);
  return display && XEventsQueued(display, QueuedAlready) > 0;
}

void SettleErrors() {
  if (g_display) XSync(g_display, False);
  g_display = nullptr;
}

bool WatchWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!OnX11(window, &info)) return true;
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  // Answered after every request SDL made about the window, its request for
  // the window's events among them: a window there now tells of its end.
  XWindowAttributes attributes;
  return XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) != 0;
}

bool DestroyedByOthers(const SDL_Event& event, SDL_Window* window) {
  if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& x = event.syswm.msg->msg.x11.event;
  if (x.type != DestroyNotify) return false;
  SDL_SysWMinfo info;
  return OnX11(window, &info) && x.xdestroywindow.window == info.info.x11.window;
}

void EndWaitForUnmap(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!OnX11(window, &info)) return;
  XEvent unmapped{};
  unmapped.xunmap.type = UnmapNotify;
  unmapped.xunmap.display = info.info.x11.display;
  unmapped.xunmap.event = info.info.x11.window;
  unmapped.xunmap.window = info.info.x11.window;
  unmapped.xunmap.from_configure = False;
  XPutBackEvent(info.info.x11.display, &unmapped);
}

void EndWaitForMap(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!OnX11(window, &info)) return;
  XEvent mapped{};
  mapped.xmap.type = MapNotify;
  mapped.xmap.display = info.info.x11.display;
  mapped.xmap.event = info.info.x11.window;
  mapped.xmap.window = info.info.x11.window;
  mapped.xmap.override_redirect = False;
  XPutBackEvent(info.info.x11.display, &mapped);
}
#else
void TolerateVanishedWindows() {}
void TolerateVanishedGlWindows(SDL_Window*) {}
void SurviveLostConnection(SDL_Window*, void (*)(void*), void*) {}
unsigned long XWindowOf(SDL_Window*) { return 0; }
WindowProbe::WindowProbe() = default;
WindowProbe::~WindowProbe() = default;
bool WindowProbe::Gone(unsigned long) { return false; }
int ConnectionFd(SDL_Window*) { return -1; }
bool EventsQueued(SDL_Window*) { return false; }
void SettleErrors() {}
bool WatchWindow(SDL_Window*) { return true; }
bool DestroyedByOthers(const SDL_Event&, SDL_Window*) { return false; }
void EndWaitForUnmap(SDL_Window*) {}
void EndWaitForMap(SDL_Window*) {}
#endif

}  // namespace pc::window

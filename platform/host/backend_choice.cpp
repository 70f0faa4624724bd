/*
 * Turns the host options into one display backend and tells the caller which kind was picked.
 * MakeBackend copies out the settings that displays need, lets drawing into another program's
 * window override the display setting, and otherwise follows that setting. The helpers hide the
 * build switches: each calls its factory or gives a reason and returns null, so a display left out
 * of the build looks like one that failed to open. Only the automatic choice goes on to another
 * display after a failure.
 */
#include "platform/host/backend_choice.h"

#include <cstdlib>

#include "platform/display/backend_factories.h"
#include "platform/display/headless.h"

#ifndef PLASMA_HAVE_TERMINAL
// An undefined switch becomes 0 because MakeBackend also reads the window and terminal switches in
// ordinary if conditions, where a missing name would not compile.
#define PLASMA_HAVE_TERMINAL 0
#endif
#ifndef PLASMA_HAVE_WINDOW
#define PLASMA_HAVE_WINDOW 0
#endif
#ifndef PLASMA_HAVE_SCREENSAVER
#define PLASMA_HAVE_SCREENSAVER 0
#endif
#ifndef PLASMA_HAVE_WEB
#define PLASMA_HAVE_WEB 0
#endif
#ifndef PLASMA_NO_WINDOW_WHY
// Has to be a string literal: Window joins it to its neighbours at compile time.
#define PLASMA_NO_WINDOW_WHY "it was built without SDL2"
#endif

namespace pc {
namespace {

// What the displays read of the options.
DisplayOptions ForDisplays(const HostOptions& options) {
  return {.aspect = options.aspect,
          .scale = options.scale,
          .scale_given = options.scale_given,
          .fullscreen = options.fullscreen,
          .terminal_graphics = options.terminal_graphics,
          .verbose = options.verbose,
          .window_id = options.window_id,
          .root = options.root,
          .pause_on_focus_loss = options.pause_on_focus_loss};
}

// Looks only at the environment, so Window can still fail after a true result. Either variable is
// enough, and one that is set but empty counts as absent.
bool HasWindowSystem() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

// The terminal the program was run from, even with standard output
// redirected. Auto takes it only while this job is in the foreground.
std::unique_ptr<Backend> Terminal(const DisplayOptions& options, const ProgramInfo& info, bool foreground_only,
                                  std::string* error) {
#if PLASMA_HAVE_TERMINAL
  auto device = FindTerminal(foreground_only, error);
  if (!device) return nullptr;
  return MakeTerminalBackend(options, info, *device, error);
#else
  (void)options, (void)info, (void)foreground_only;
  *error = "this build has no terminal display";
  return nullptr;
#endif
}

std::unique_ptr<Backend> Window(const DisplayOptions& options, const ProgramInfo& info, std::string* error) {
#if PLASMA_HAVE_WINDOW
  return MakeWindowBackend(options, info, error);
#else
  (void)options, (void)info;
  *error = "this build has no window support (" PLASMA_NO_WINDOW_WHY ")";
  return nullptr;
#endif
}

std::unique_ptr<Backend> Screensaver(const DisplayOptions& options, const ProgramInfo& info, std::string* error) {
#if PLASMA_HAVE_SCREENSAVER
  return MakeScreensaverBackend(options, info, error);
#else
  (void)options, (void)info;
  *error = "this build cannot draw into another program's window (it needs SDL2 and X11)";
  return nullptr;
#endif
}

}  // namespace

// The caller must test the returned pointer, not *chosen: for a display asked for by name, *chosen
// is set before the attempt and stays set when null comes back.
std::unique_ptr<Backend> MakeBackend(const HostOptions& host_options, const ProgramInfo& info, Display* chosen,
                                     std::string* error) {
  const DisplayOptions options = ForDisplays(host_options);
  if (IntoOtherWindow(host_options)) {
    *chosen = Display::kWindow;  // paced, as a screen that shows
    return Screensaver(options, info, error);
  }
  switch (host_options.display) {
    case Display::kAuto: {
#if PLASMA_HAVE_WEB
      *chosen = Display::kWindow;  // the page: a screen that shows, paced, with keys
      return MakeWebBackend(options, info);
#endif
      // The best that is there: a window, else the terminal, else headless.
      std::string ignored;
      // A reason for failure is dropped here, since the next display is tried instead. With
      // DISPLAY set but no window created, the terminal gets its turn, then headless.
      if (PLASMA_HAVE_WINDOW && HasWindowSystem()) {
        if (auto b = Window(options, info, &ignored)) {
          *chosen = Display::kWindow;
          return b;
        }
      }
      if (PLASMA_HAVE_TERMINAL) {
        if (auto b = Terminal(options, info, true, &ignored)) {
          *chosen = Display::kTerminal;
          return b;
        }
      }
      *chosen = Display::kNone;
      return MakeHeadlessBackend();
    }
    case Display::kNone: *chosen = Display::kNone; return MakeHeadlessBackend();
    // Asked for by name, the terminal is taken even from a background job, and a failure is final.
    case Display::kTerminal: *chosen = Display::kTerminal; return Terminal(options, info, false, error);
    case Display::kWindow:
      *chosen = Display::kWindow;
      // The build switch is tested first so that a build without windows reaches Window and
      // reports that, not a missing display.
      if (PLASMA_HAVE_WINDOW && !HasWindowSystem()) {
        *error = "cannot open a window: no display to show it on (DISPLAY is not set)";
        return nullptr;
      }
      return Window(options, info, error);
  }
  *error = "unknown display";
  return nullptr;
}

}  // namespace pc

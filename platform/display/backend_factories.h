// The optional backends. Each is compiled in when its library is found; the
// build defines PLASMA_HAVE_TERMINAL and PLASMA_HAVE_WINDOW accordingly.
#pragma once

#include <memory>
#include <string>

#include "platform/base/display_options.h"
#include "platform/display/backend.h"
#include "platform/display/terminal_device.h"

namespace pc {

// The terminal the program was run from (FindTerminal); the backend closes
// what the device opened. Returns null with *error set when it is not a
// usable terminal.
std::unique_ptr<Backend> MakeTerminalBackend(const DisplayOptions& options, const ProgramInfo& info,
                                             const TerminalDevice& device, std::string* error);

// A window on the desktop. Returns null with *error set when no display can
// be opened.
std::unique_ptr<Backend> MakeWindowBackend(const DisplayOptions& options, const ProgramInfo& info, std::string* error);

// Another program's X window (options.window_id), or the root window, as a
// screensaver: no keys, closed when the window is destroyed. Returns null
// with *error set when there is no such window to draw into.
std::unique_ptr<Backend> MakeScreensaverBackend(const DisplayOptions& options, const ProgramInfo& info,
                                                std::string* error);

// The page of the web build (PLASMA_HAVE_WEB): the only display there is.
std::unique_ptr<Backend> MakeWebBackend(const DisplayOptions& options, const ProgramInfo& info);

}  // namespace pc

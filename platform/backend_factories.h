// The optional backends. Each is compiled in when its library is found; the
// build defines PLASMA_HAVE_TERMINAL and PLASMA_HAVE_WINDOW accordingly.
#pragma once

#include <memory>
#include <string>

#include "platform/backend.h"
#include "platform/options.h"

namespace pc {

// The terminal on standard input and output. Returns null with *error set
// when they are not a usable terminal.
std::unique_ptr<Backend> MakeTerminalBackend(const HostOptions& options, const ProgramInfo& info,
                                             std::string* error);

// A window on the desktop. Returns null with *error set when no display can
// be opened.
std::unique_ptr<Backend> MakeWindowBackend(const HostOptions& options, const ProgramInfo& info, std::string* error);

}  // namespace pc

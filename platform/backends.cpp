/*
 * Picks the backend for the display asked for, here only the headless one. Automatic choice is
 * reported as kNone through *chosen; a terminal or window request returns null with *error set and
 * leaves *chosen alone.
 */
#include "platform/backends.h"

#include "platform/headless.h"

namespace pc {

std::unique_ptr<Backend> MakeBackend(const HostOptions& options, const ProgramInfo&, Display* chosen,
                                     std::string* error) {
  switch (options.display) {
    case Display::kAuto:
    case Display::kNone:
      *chosen = Display::kNone;
      return MakeHeadlessBackend();
    case Display::kTerminal:
      *error = "this build has no terminal display";
      return nullptr;
    case Display::kWindow:
      *error = "this build has no window support";
      return nullptr;
  }
  *error = "unknown display";
  return nullptr;
}

}  // namespace pc

// Linked into each program, not into the platform library (so not into the
// test programs): the host's first code runs before the libraries' own
// start-up, from the executable's pre-initialisation array. A stop signal
// from then on is acted on as a later one, and no file a library opens at
// start-up becomes descriptor 0, 1 or 2.
#include "platform/host/host.h"

#ifndef __EMSCRIPTEN__
namespace {

void EarlyStartEntry(int, char**, char**) { pc::EarlyStart(); }

[[gnu::section(".preinit_array"), gnu::used]] void (*const kEarlyStart)(int, char**, char**) = EarlyStartEntry;

}  // namespace
#endif

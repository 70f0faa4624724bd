// What gives the display back when the program crashes: the display that
// changed the screen sets it, the handler of the crash's signals calls it
// first. It makes only async-signal-safe calls.
#pragma once

namespace pc {

using CrashRestore = void (*)() noexcept;

// Null for none.
void SetCrashRestore(CrashRestore restore);
CrashRestore GetCrashRestore();

}  // namespace pc

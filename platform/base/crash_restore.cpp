/*
 * Holds one process-wide restore function in an atomic, null until set; a later call replaces it.
 */
#include "platform/base/crash_restore.h"

#include <atomic>

namespace pc {
namespace {

std::atomic<CrashRestore> g_restore{nullptr};

}  // namespace

void SetCrashRestore(CrashRestore restore) { g_restore = restore; }

CrashRestore GetCrashRestore() { return g_restore.load(); }

}  // namespace pc

// The one place that decides which backend shows the emulated PC.
#pragma once

#include <memory>
#include <string>

#include "platform/display/backend.h"
#include "platform/host/options.h"

namespace pc {

// Resolves --display (auto picks the best available) and creates the backend.
// On failure returns null and sets *error.
std::unique_ptr<Backend> MakeBackend(const HostOptions& options, const ProgramInfo& info, Display* chosen,
                                     std::string* error);

}  // namespace pc

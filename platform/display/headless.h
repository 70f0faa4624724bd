// The headless machine: no screen at all; console lines go to standard output.
#pragma once

#include <memory>

#include "platform/display/backend.h"

namespace pc {
std::unique_ptr<Backend> MakeHeadlessBackend();
}  // namespace pc

// The part of the screen that changed from one frame to the next.
#pragma once

#include <optional>

#include "platform/pc/surface.h"

namespace pc {

// The smallest rectangle that holds every byte where the two pictures differ,
// or nothing when they are equal.
std::optional<Rect> ChangedRect(const Surface& before, const Surface& after);

// The smallest rectangle that holds both.
Rect Union(const Rect& a, const Rect& b);

}  // namespace pc

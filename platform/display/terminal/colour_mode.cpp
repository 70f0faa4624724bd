/*
 * Picks the colour mode from two environment values; the Linux console gets 16 colours whatever
 * COLORTERM says, and null counts as empty.
 */
#include "platform/display/terminal/colour_mode.h"

#include <string_view>

namespace pc::terminal {

ColourMode ColourModeFor(const char* term, const char* colorterm) {
  const std::string_view t = term ? term : "";
  const std::string_view ct = colorterm ? colorterm : "";
  if (t == "linux") return ColourMode::k16;
  if (ct == "truecolor" || ct == "24bit") return ColourMode::kTrueColour;
  return ColourMode::k256;
}

}  // namespace pc::terminal

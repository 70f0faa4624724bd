// How many colours a terminal shows, as its environment tells.
#pragma once

namespace pc::terminal {

enum class ColourMode { kTrueColour, k256, k16 };

// The colour mode for a terminal, from its TERM and COLORTERM.
ColourMode ColourModeFor(const char* term, const char* colorterm);

}  // namespace pc::terminal

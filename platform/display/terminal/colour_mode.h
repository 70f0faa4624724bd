// How many colours a terminal shows, as its environment tells.
#pragma once

namespace pc::terminal {

// kMono: no colours, the terminal's own foreground and background, the
// one on the other by reverse video.
enum class ColourMode { kTrueColour, k256, k16, kMono };

// The colour mode for a terminal, from its TERM and COLORTERM.
ColourMode ColourModeFor(const char* term, const char* colorterm);

}  // namespace pc::terminal

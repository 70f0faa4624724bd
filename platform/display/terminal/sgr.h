// The bytes of a cell's colours in a terminal's SGR sequence, written into a
// buffer the caller has sized for the worst case: the half-block and the
// mosaic encoders send their cells the same way.
#pragma once

#include <cstdint>

#include "platform/display/terminal/bytes.h"
#include "platform/display/terminal/colour_mode.h"

namespace pc::terminal::sgr {

using bytes::Number;
using bytes::Text;

// The parameters of a foreground colour: 0xRRGGBB in 24-bit colour, else an
// index of the 256 or the 16 colours (8..15 bright, as bold).
inline char* Foreground(char* p, ColourMode mode, std::uint32_t f) {
  switch (mode) {
    case ColourMode::kTrueColour:
      p = Text(p, "38;2;");
      p = Number(p, f >> 16);
      *p++ = ';';
      p = Number(p, (f >> 8) & 0xFF);
      *p++ = ';';
      p = Number(p, f & 0xFF);
      break;
    case ColourMode::k256:
      p = Text(p, "38;5;");
      p = Number(p, f);
      break;
    case ColourMode::k16:
      p = Text(p, f >= 8 ? "1;3" : "22;3");
      *p++ = static_cast<char>('0' + (f & 7));
      break;
    case ColourMode::kMono:  // no colour: reverse video where the cell is light
      p = Text(p, "27");
      break;
  }
  return p;
}

// The parameters of a background colour; of the 16, only the dark eight.
inline char* Background(char* p, ColourMode mode, std::uint32_t b) {
  switch (mode) {
    case ColourMode::kTrueColour:
      p = Text(p, "48;2;");
      p = Number(p, b >> 16);
      *p++ = ';';
      p = Number(p, (b >> 8) & 0xFF);
      *p++ = ';';
      p = Number(p, b & 0xFF);
      break;
    case ColourMode::k256:
      p = Text(p, "48;5;");
      p = Number(p, b);
      break;
    case ColourMode::k16:
      *p++ = '4';
      *p++ = static_cast<char>('0' + (b & 7));
      break;
    case ColourMode::kMono: p = Text(p, b ? "7" : "27"); break;
  }
  return p;
}

}  // namespace pc::terminal::sgr

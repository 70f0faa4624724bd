// The video library: the two mode switches, degrees to radians, and pixels
// written through a table of row offsets.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc/surface.h"
#include "platform/pc/word16.h"
#include "video/real40.h"

// RowOffset[y] = y * 320, filled once at start-up by InitVideo.
extern std::array<std::uint16_t, pc::kScreenHeight> RowOffset;

// The library's start-up step; the host runs it before the program's first
// step, and no program calls it.
void InitVideo();

// Mode 13h: 320 x 200, 256 colours, cleared to colour 0, default palette.
void SetGraphicsMode();
// Mode 03h: 80 x 25 text, cleared, cursor at the top left.
void SetTextMode();

// Degrees to radians: x * pi / 180 in the working format, stored as a Real40.
Real40 Rad(Real40 x);
// The same for a whole number of degrees (exact conversion first).
Real40 Rad(int degrees);

// Stores colour at byte (RowOffset[y] + x) mod 65536 of the surface. The
// callers keep 0 <= x <= 319 and 0 <= y <= 199; a write outside the 64000
// visible bytes (only possible for arguments beyond that) is dropped rather
// than let loose on the memory behind the surface.
inline void PutPixel(std::int16_t x, std::int16_t y, std::uint8_t colour, pc::Surface& surface) {
  if (static_cast<std::uint16_t>(y) >= RowOffset.size()) return;
  const std::uint16_t offset = pc::UWord(RowOffset[static_cast<std::uint16_t>(y)] + x);
  if (offset < surface.size()) surface[offset] = colour;
}

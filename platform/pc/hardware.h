// The numbers of the PC that the programs and the emulated machine share:
// the video modes of the BIOS, the I/O ports, and what port 60h shows for Esc.
// The programs see them through the services (services.h).
#pragma once

#include <cstdint>

namespace pc {

// BIOS video modes.
inline constexpr std::uint8_t kModeText = 0x03;      // 80 x 25 text
inline constexpr std::uint8_t kModeGraphics = 0x13;  // 320 x 200, 256 colours

// Mode 13h refreshes the screen 70 times a second.
inline constexpr int kGraphicsRefreshRate = 70;

// I/O ports.
inline constexpr std::uint16_t kPortKeyboardData = 0x60;
inline constexpr std::uint16_t kPortDacReadIndex = 0x3C7;
inline constexpr std::uint16_t kPortDacWriteIndex = 0x3C8;
inline constexpr std::uint16_t kPortDacData = 0x3C9;

// The make code of Esc, as port 60h shows it while the key is down.
inline constexpr std::uint8_t kEscMake = 0x01;

}  // namespace pc

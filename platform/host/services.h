// The PC services that the programs call: the BIOS video service, the VGA
// frame buffer and ports, the keyboard controller's data port, and the
// console's line output, key test, key read and exit.
//
// They act on the one emulated machine of the process and the host that runs
// the program on it (host.h).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "platform/host/host.h"
#include "platform/pc/hardware.h"
#include "platform/pc/surface.h"

// BIOS video service, set mode: 13h (320 x 200, 256 colours, cleared, default
// palette) or 03h (80 x 25 text, cleared, cursor at the top left).
void BiosSetMode(std::uint8_t mode);

// The 64000 bytes of display memory at segment A000h.
extern pc::Surface& FrameBuffer;

// 3C8h selects the palette entry to write, 3C9h takes its red, green and blue.
void PortOut(std::uint16_t port, std::uint8_t value);

// 60h: the last byte that the keyboard controller delivered.
std::uint8_t PortIn(std::uint16_t port);

// The text and a line end, on the console at once.
void WriteLine(std::string_view text);

// True while a key waits in the queue or GetKey holds back a scan code.
bool KeyAvailable();

// Waits for a key and returns its character code; 0 for a key without one,
// whose scan code the next call returns.
std::uint8_t GetKey();

// Ends the program with the exit code, once the host is restored.
[[noreturn]] void Terminate(std::uint8_t code);

namespace pc {
// A fatal run-time error: one line on standard error, then Terminate(code).
[[noreturn]] void FatalError(std::uint8_t code, std::string_view message);

// The program's entry: runs its start-up steps and main sequence on the
// machine that these services act on, under the options in argv, and
// returns the exit code of the process. Defined by the host library, which
// the programs link beside their frame functions.
int HostMain(int argc, char** argv, const ProgramInfo& info, std::initializer_list<StartupStep> startup,
             MainSequence main_sequence);
}  // namespace pc

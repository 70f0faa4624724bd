// The terminal as the program found it, and putting it back on every way out:
// from the backend, at exit, and from the handlers of the signals that would
// otherwise leave it changed (a crash, a stop). Everything a handler reads is
// set up before any handler runs, and the restore makes only
// async-signal-safe calls.
#pragma once

#include <termios.h>

#include <csignal>
#include <cstddef>
#include <string>
#include <string_view>

namespace pc::terminal {

// Ends a sequence cut off mid-way: CAN, and ST after it for the parsers that
// end a control string (a sixel image) only with that.
inline constexpr char kCancel[] = "\x18\x1b\\";
inline constexpr char kSyncBegin[] = "\x1b[?2026h";
inline constexpr char kSyncEnd[] = "\x1b[?2026l";
// Keyboard protocol: disambiguate, report releases, every key as a sequence.
inline constexpr char kKeyboardPush[] = "\x1b[>11u";
inline constexpr char kKeyboardPop[] = "\x1b[<u";
// The terminal reports the focus going and coming back.
inline constexpr char kFocusReportsOn[] = "\x1b[?1004h";
inline constexpr char kFocusReportsOff[] = "\x1b[?1004l";

// What the restore writes and sets, prepared by the backend at its start.
struct Saved {
  int in = -1, out = -1;  // out: the terminal opened anew, for writes that never block
  termios attributes{};
  volatile std::sig_atomic_t changed = 0;    // the terminal is ours to restore
  volatile std::sig_atomic_t alternate = 0;  // the alternate screen is shown
  char leave_normal[96]{};
  std::size_t leave_normal_size = 0;
  // Room for a picture's erasing in the terminal that tmux runs in too.
  char leave_alternate[16384]{};
  std::size_t leave_alternate_size = 0;
};
extern Saved g_saved;

// Notes from the handlers, taken by the backend at its next call: the
// terminal was resized, or the program came back from a stop.
extern volatile std::sig_atomic_t g_resized;
extern volatile std::sig_atomic_t g_continued;
// A pipe that the handlers write a byte to, so that the backend's wait ends.
extern int g_wake[2];

// Focus reports are asked for: every restore that PrepareRestore prepares
// from then on turns them off. Set before it.
extern bool g_focus_reports;

// Whether writes to g_saved.out can block (the terminal could not be opened
// anew): then each write is short and waits for room first.
extern bool g_blocking_out;

// The program's own output. Returns the number of bytes written: fewer than
// n when the terminal failed (errno set), took nothing for a while, a signal
// came that is not one of the notes handled here (the host acts on it), or a
// handler gave the terminal back to the shell meanwhile.
std::size_t WriteRaw(int fd, const char* p, std::size_t n);

// Puts the terminal back as it was found, once; safe in a signal handler.
void RestoreTerminal() noexcept;

// The restore on a crash (called by the host's handler), the handlers of the
// stop and the notes, and the restore at exit.
void InstallHandlers();

// Copies s into a fixed buffer of the restore, cut at its capacity.
void Store(char* dst, std::size_t* size, std::size_t capacity, const std::string& s);

// Prepares what the restore writes: for the normal screen, and for the
// alternate one, where what takes the picture away (leave_picture: the kitty
// image deleted, a sixel picture drawn through tmux erased) comes before the
// switch back; left out whole where it does not fit. With keyboard_protocol, the
// keyboard protocol pushed on each screen is popped. The signals are held
// meanwhile, so that no handler sees a sequence half written.
void PrepareRestore(bool keyboard_protocol, std::string_view leave_picture);

}  // namespace pc::terminal

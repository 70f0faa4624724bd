// The terminal a program was run from, for the terminal display.
//
// Standard input and output where they are that terminal; otherwise the
// controlling terminal (/dev/tty), as a pager finds it, so that a redirected
// standard output (a log, a pipe into tee) does not take the display away.
#pragma once

#include <optional>
#include <string>

namespace pc {

struct TerminalDevice {
  int in = -1;                             // keys are read here
  int out = -1;                            // the screen is drawn here
  bool owns_in = false, owns_out = false;  // opened here, closed by Close()
  // Standard output is not the terminal: the console lines go there as well,
  // for whatever reads it.
  bool console_to_stdout = false;
  // Standard output is a pipe that a process reads and writes on to this
  // same terminal (tee): the console lines reach the terminal through it, so
  // the display does not write them a second time.
  bool reader_shows_console = false;

  void Close() noexcept;
};

// Finds the terminal. foreground_only: only one whose foreground process
// group is this process's (a job in the background leaves it alone). On
// failure returns nothing and sets *error.
std::optional<TerminalDevice> FindTerminal(bool foreground_only, std::string* error);

// Whether a process other than this one reads the pipe `pipe_fd` is the
// writing end of and has this terminal as its standard output or error.
bool PipeReaderWritesToTerminal(int pipe_fd, int terminal_fd);

}  // namespace pc

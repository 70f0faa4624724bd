// A program run on a pseudo-terminal that the test drives itself, so that
// the test decides when the terminal reads; and what the tests look for in
// plasma-fixed's output there.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/programs.h"
#include "tests/support/virtual_terminal.h"

namespace testing_support {

inline constexpr int kColumns = 100, kRows = 40;

inline constexpr char kIntro[] = "This program will only do one thing";
inline constexpr char kFrameEnd[] = "\x1b[?2026l";
inline constexpr char kLastClosing[] = " is the place to write.";

// A new pseudo-terminal of kColumns x kRows: the master's descriptor, and the
// slave's path.
// The terminal's size in pixels, when given (else 0).
int OpenMaster(std::string* slave, int width_pixels = 0, int height_pixels = 0);

// The terminal keeps what was written to it, unread, when it is sent an
// interrupt character: by default the line discipline discards it, so a
// Ctrl+C typed once the program has given back the terminal's own settings
// (at its end) would take the program's last frames and its restore with it
// wherever the test had not read them yet. Set on every terminal the tests
// provide; a program gives the setting back as it found it.
void KeepOutputOnInterrupt(int master);

// Whatever the terminal has to read now, without waiting.
std::string ReadAvailable(int master);

// Reads until the terminal's other side is closed, by every process that
// had it open, and nothing written to it is left unread; or until `limit`
// passes. What was read.
std::string ReadToClose(int master, std::chrono::milliseconds limit = std::chrono::seconds(5));

// The bytes the terminal has not read yet.
int Unread(int master);

// A program (plasma-fixed unless told) run on the slave as its controlling
// terminal; `launcher` (a tracer, say) runs it when given. With -v its
// standard error is the terminal too. `pixels`: the terminal's size in
// pixels, when it tells one.
class Program {
 public:
  explicit Program(std::vector<std::string> launcher = {}, const std::string& term = "xterm-256color",
                   std::vector<std::string> args = {"--display=terminal", "--terminal-graphics=half"},
                   const std::string& binary = PlasmaFixed().binary, std::pair<int, int> pixels = {0, 0});
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  bool started() const { return master_ >= 0 && pid_ > 0; }
  int master() const { return master_; }
  pid_t pid() const { return pid_; }
  const std::string& output() const { return output_; }
  bool signalled() const { return signalled_; }

  // The terminal's settings as they are now.
  std::optional<termios> Settings() const;

  void Type(const std::string& keys) const;

  // Reads (and keeps) the output until it holds `text` after `from`.
  bool ReadUntil(const std::string& text, std::size_t from = 0, std::chrono::seconds limit = std::chrono::seconds(30));

  // Without reading: waits until the terminal's input is full and the
  // program writes no more.
  bool WaitStalled(std::chrono::seconds limit = std::chrono::seconds(30)) const;

  // Reads (and keeps) the output until the program has ended, and then all
  // it wrote; its exit code.
  std::optional<int> ReadToExit(std::chrono::seconds limit = std::chrono::seconds(30));

  // The exit code (128 + the signal when killed by one), or nothing when the
  // program is still running after `limit`.
  std::optional<int> Exit(std::chrono::seconds limit = std::chrono::seconds(30));

 private:
  std::string slave_;
  int master_ = -1;
  pid_t pid_ = -1;
  std::optional<int> code_;
  bool signalled_ = false;
  std::string output_;
};

// The picture as a terminal of the pseudo-terminal's size shows it, from
// all the output so far.
class PtyScreen : public VirtualTerminal {
 public:
  PtyScreen() : VirtualTerminal(kRows, kColumns, true) {}
};

}  // namespace testing_support

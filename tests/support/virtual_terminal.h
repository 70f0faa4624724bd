// A virtual terminal (libvterm) to play a program's output into, and read
// back what its screen shows, cell by cell.
#pragma once

#include <vterm.h>

#include <cstdint>
#include <string>

namespace testing_support {

class VirtualTerminal {
 public:
  // `alternate_screen`: the terminal has the alternate screen that full-screen
  // programs switch to.
  VirtualTerminal(int rows, int columns, bool alternate_screen = false);
  ~VirtualTerminal();
  VirtualTerminal(const VirtualTerminal&) = delete;
  VirtualTerminal& operator=(const VirtualTerminal&) = delete;

  void Write(const std::string& s);
  VTermScreenCell Cell(int row, int column) const;
  // The characters of a row, without the blanks at its end (others than
  // ASCII as '?').
  std::string Row(int row) const;
  std::uint32_t Glyph(int row, int column) const;
  // The cell's background as 0xRRGGBB, or -1 for the terminal's default.
  long Background(int row, int column) const;

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  int columns_;
};

}  // namespace testing_support

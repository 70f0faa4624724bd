// Moving the cursor from one written cell to the next one that changed: an
// absolute move to a new row, a move right along the same one, none to the
// cell just after the last one written.
#pragma once

#include <cstddef>

#include "platform/display/terminal/bytes.h"

namespace pc::terminal {

class CursorMotion {
 public:
  // The most bytes one move takes.
  static constexpr std::size_t kMaxBytes = 16;

  // Appends the move to the cell at `row`, `column` (0-based), after which
  // the cell is written, leaving the cursor just right of it.
  char* To(char* p, int row, int column) {
    if (row != row_) {
      p = bytes::Text(p, "\x1b[");
      p = bytes::Number(p, static_cast<unsigned>(row + 1));
      *p++ = ';';
      p = bytes::Number(p, static_cast<unsigned>(column + 1));
      *p++ = 'H';
    } else if (column != column_) {
      p = bytes::Text(p, "\x1b[");
      p = bytes::Number(p, static_cast<unsigned>(column - column_));
      *p++ = 'C';
    }
    row_ = row;
    column_ = column + 1;
    return p;
  }

 private:
  int row_ = -1, column_ = -1;  // not known at first
};

}  // namespace pc::terminal

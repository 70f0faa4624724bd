/*
 * Feeds bytes to a libvterm terminal and reads its screen back. Write runs the input through the
 * terminal's parser at once, and Row, Glyph and Background read through Cell, so they show the
 * state after the last Write. The screen belongs to the terminal, so freeing vt_ ends both.
 */
#include "tests/support/virtual_terminal.h"

namespace testing_support {

VirtualTerminal::VirtualTerminal(int rows, int columns, bool alternate_screen)
    : vt_(vterm_new(rows, columns)), columns_(columns) {
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  if (alternate_screen) vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

VirtualTerminal::~VirtualTerminal() { vterm_free(vt_); }

void VirtualTerminal::Write(const std::string& s) { vterm_input_write(vt_, s.data(), s.size()); }

VTermScreenCell VirtualTerminal::Cell(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
  return cell;
}

std::string VirtualTerminal::Row(int row) const {
  std::string text;
  for (int column = 0; column < columns_; ++column) {
    const std::uint32_t c = Glyph(row, column);
    text += c > 0 && c < 0x80 ? static_cast<char>(c) : c == 0 ? ' ' : '?';
  }
  // In a blank row nothing is found, and npos + 1 wraps to 0, which gives an empty string.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::uint32_t VirtualTerminal::Glyph(int row, int column) const { return Cell(row, column).chars[0]; }

long VirtualTerminal::Background(int row, int column) const {
  VTermScreenCell cell = Cell(row, column);
  if (VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) return -1;
  vterm_screen_convert_color_to_rgb(screen_, &cell.bg);
  return long{cell.bg.rgb.red} << 16 | long{cell.bg.rgb.green} << 8 | cell.bg.rgb.blue;
}

}  // namespace testing_support

/*
 * Keeps the state of the emulated screen, palette and keyboard. Port writes gather colour
 * components into palette entries, and a mode change clears the screen it selects and restores the
 * default palette. Key events are split into scan bytes; each byte shows on the keyboard port,
 * then either updates the modifier state or is translated under it into a queue entry. Reading a
 * key drains that queue one byte at a time, so a key without a character takes two reads.
 */
#include "platform/pc/machine.h"

#include <algorithm>

#include "platform/pc/default_palette.h"

namespace pc {

void TextScreen::Clear() {
  for (auto& r : cells) r.fill(' ');
  row = column = 0;
}

void TextScreen::WriteLine(std::string_view text) {
  auto line_feed = [this] {
    // The row never leaves this step above 24: at 25 the rows move up by one, the last is blanked
    // and the cursor stays on it, so the next store is in bounds.
    if (++row == kRows) {
      std::move(cells.begin() + 1, cells.end(), cells.begin());
      cells.back().fill(' ');
      row = kRows - 1;
    }
  };
  for (char c : text) {
    cells[row][column] = c;
    // Wrapping straight after the store keeps the column below 80 for the next character.
    if (++column == kColumns) {
      column = 0;
      line_feed();
    }
  }
  column = 0;
  line_feed();
}

Machine::Machine() {
  text.Clear();
  ResetPalette();
}

void Machine::ResetPalette() {
  palette_ = DefaultPalette();
  // Goes up even if the colours happen to be the same as before.
  ++palette_version_;
  // A half-written triple is abandoned; its latched bytes need no clearing, since they are
  // overwritten before the next entry is stored.
  dac_write_index_ = dac_read_index_ = 0;
  dac_write_component_ = dac_read_component_ = 0;
}

void Machine::SetMode(std::uint8_t mode) {
  mode_ = mode;
  // Any other mode value clears the text screen; the screen not selected keeps its contents.
  if (mode == kModeGraphics) frame_buffer.fill(0);
  else text.Clear();
  ResetPalette();
}

void Machine::PortOut(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case kPortDacWriteIndex:
      dac_write_index_ = value;
      dac_write_component_ = 0;
      break;
    case kPortDacReadIndex:
      dac_read_index_ = value;
      dac_read_component_ = 0;
      break;
    case kPortDacData: {
      // The DAC keeps six bits per component; the entry changes once its blue
      // arrives, and the index then moves on to the next entry.
      dac_latch_[dac_write_component_] = value & 0x3F;
      if (++dac_write_component_ == 3) {
        palette_[dac_write_index_] = {dac_latch_[0], dac_latch_[1], dac_latch_[2]};
        ++palette_version_;
        // The index is eight bits wide, so after 255 it wraps to 0 and stays inside the 256
        // entries.
        ++dac_write_index_;
        dac_write_component_ = 0;
      }
      break;
    }
    default: break;
  }
}

std::uint8_t Machine::PortIn(std::uint16_t port) {
  switch (port) {
    case kPortKeyboardData: return port60_;
    case kPortDacData: {
      const Rgb6& e = palette_[dac_read_index_];
      const std::uint8_t c[3] = {e.r, e.g, e.b};
      // Taken before the component and index move on, so the third read still returns the blue of
      // the current entry.
      const std::uint8_t v = c[dac_read_component_];
      if (++dac_read_component_ == 3) {
        dac_read_component_ = 0;
        ++dac_read_index_;
      }
      return v;
    }
    default: return 0xFF;
  }
}

void Machine::Key(KeyEvent event) {
  for (std::uint8_t b : ScanBytes(event)) ScanByte(b);
}

void Machine::ScanByte(std::uint8_t byte) {
  port60_ = byte;
  // Must come before the break-bit test, because E0h has that bit set and would pass for a
  // release.
  if (byte == kExtendedPrefix) {
    extended_prefix_ = true;
    return;
  }
  const PcKey key{static_cast<std::uint8_t>(byte & ~kBreakBit), extended_prefix_};
  const bool pressed = (byte & kBreakBit) == 0;
  // Cleared before the early returns below, so that a prefixed modifier does not mark the next key
  // as extended.
  extended_prefix_ = false;

  // Each Shift has its own flag, so releasing one while the other is held keeps the shift state.
  if (key == keys::kLeftShift) {
    left_shift_ = pressed;
    return;
  }
  if (key == keys::kRightShift) {
    right_shift_ = pressed;
    return;
  }
  if (key == keys::kLeftCtrl || key == keys::kRightCtrl) {
    ctrl_ = pressed;
    return;
  }
  if (key == keys::kLeftAlt || key == keys::kRightAlt) {
    alt_ = pressed;
    return;
  }
  if (!pressed) return;
  if (key == keys::kCapsLock) {
    caps_lock_ = !caps_lock_;
    return;
  }
  if (key == keys::kNumLock) {
    num_lock_ = !num_lock_;
    return;
  }
  if (key == keys::kScrollLock) return;
  if (auto entry = Translate(key)) PushQueue(*entry);
}

// The keystroke that the BIOS stores for a key going down, given the shift
// state. Keys without a character code store 0 and their scan code.
std::optional<QueueEntry> Machine::Translate(PcKey key) const {
  const bool shift = left_shift_ || right_shift_;
  const std::uint8_t make = key.make;

  // Function keys: each modifier has its own range of codes.
  const bool f1_f10 = !key.extended && make >= 0x3B && make <= 0x44;
  const bool f11_f12 = !key.extended && (make == 0x57 || make == 0x58);
  if (f1_f10 || f11_f12) {
    const int n = f1_f10 ? make - 0x3B : make - 0x57;  // 0-based within its range
    int code;
    // Alt wins over Ctrl, and Ctrl over Shift. Ctrl+F10 has n = 9 and gives 0x5E + 9 = 0x67.
    if (f1_f10) code = alt_ ? 0x68 + n : ctrl_ ? 0x5E + n : shift ? 0x54 + n : 0x3B + n;
    else code = alt_ ? 0x8B + n : ctrl_ ? 0x89 + n : shift ? 0x87 + n : 0x85 + n;
    return QueueEntry{0, static_cast<std::uint8_t>(code)};
  }

  // The keypad (without the E0h prefix): digits with Num Lock (and no Shift),
  // otherwise the cursor keys it doubles as.
  if (!key.extended && make >= 0x47 && make <= 0x53) {
    static constexpr char kDigits[] = "789-456+1230.";
    const char c = kDigits[make - 0x47];
    if (c == '-' || c == '+') return QueueEntry{static_cast<std::uint8_t>(c), make};
    // Shift inverts Num Lock, so Shift alone types digits and both together give the cursor keys.
    if (num_lock_ != shift) return QueueEntry{static_cast<std::uint8_t>(c), make};
    if (make == 0x4C) return std::nullopt;  // keypad 5 without Num Lock
    return QueueEntry{0, make};
  }

  if (key.extended) {
    if (key == keys::kKeypadEnter) return QueueEntry{static_cast<std::uint8_t>(ctrl_ ? '\n' : '\r'), 0x1C};
    if (key == keys::kKeypadSlash) return QueueEntry{'/', 0x35};
    return QueueEntry{0, make};  // the grey cursor block
  }

  const std::uint8_t plain = UnshiftedChar(key);
  if (plain == 0) return std::nullopt;  // a key the BIOS does not store
  if (alt_) return QueueEntry{0, make};
  if (ctrl_) {
    // The letters map to 1 to 26: 'a' gives 1 and 'z' gives 0x1A.
    if (plain >= 'a' && plain <= 'z') return QueueEntry{static_cast<std::uint8_t>(plain - 'a' + 1), make};
    switch (plain) {
      case '\r': return QueueEntry{'\n', make};
      case '\b': return QueueEntry{0x7F, make};
      case '\x1b': return QueueEntry{0x1B, make};
      case '[': return QueueEntry{0x1B, make};
      case '\\': return QueueEntry{0x1C, make};
      case ']': return QueueEntry{0x1D, make};
      case '-': return QueueEntry{0x1F, make};
      case ' ': return QueueEntry{' ', make};
      default: return std::nullopt;
    }
  }
  const bool letter = plain >= 'a' && plain <= 'z';
  // Caps Lock inverts Shift for letters only; the digit 1 stays '1' under it.
  const bool upper = letter ? (shift != caps_lock_) : shift;
  const std::uint8_t c = upper ? ShiftedChar(key) : plain;
  return QueueEntry{c, make};
}

void Machine::PushQueue(QueueEntry entry) {
  if (queue_.size() < kQueueCapacity) queue_.push_back(entry);
}

std::optional<std::uint8_t> Machine::TakeKey() {
  // A held scan code goes out before the next queue entry, which keeps the two halves of a key
  // together.
  if (held_scan_) {
    const std::uint8_t scan = *held_scan_;
    held_scan_.reset();
    return scan;
  }
  if (queue_.empty()) return std::nullopt;
  const QueueEntry e = queue_.front();
  queue_.pop_front();
  if (e.character == 0) held_scan_ = e.scan;
  return e.character;
}

}  // namespace pc

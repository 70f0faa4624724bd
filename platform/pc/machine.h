// The emulated PC: just the hardware and BIOS state that the programs touch.
//
// Plain data and small operations, with no host in sight: backends read it to
// show the screen and feed it key events; the services that the programs call
// (services.h) are these operations plus the host's presentation and pacing.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

#include "platform/pc/hardware.h"
#include "platform/pc/keys.h"
#include "platform/pc/surface.h"

namespace pc {

// A keyboard-queue entry as the BIOS stores it.
struct QueueEntry {
  std::uint8_t character = 0;
  std::uint8_t scan = 0;
  friend constexpr bool operator==(const QueueEntry&, const QueueEntry&) = default;
};

// The 80 x 25 text screen of mode 03h (characters only; the programs write
// in the default grey on black).
struct TextScreen {
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  std::array<std::array<char, kColumns>, kRows> cells{};
  int row = 0, column = 0;

  void Clear();
  // Writes the text at the cursor, then a carriage return and a line feed,
  // scrolling up at the bottom line as the BIOS teletype output does.
  void WriteLine(std::string_view text);
  std::string_view Row(int r) const { return {cells[r].data(), cells[r].size()}; }
};

class Machine {
 public:
  // The BIOS keyboard buffer holds 15 keystrokes; further keys are dropped.
  static constexpr std::size_t kQueueCapacity = 15;
  // Just after a program is started from the command line, the last byte the
  // keyboard controller delivered is the release of Enter.
  static constexpr std::uint8_t kPortAtStart = 0x9C;

  Machine();

  // BIOS video service, set mode (13h or 03h).
  void SetMode(std::uint8_t mode);
  std::uint8_t mode() const { return mode_; }
  bool graphics() const { return mode_ == kModeGraphics; }

  // On a cache-line boundary, as the frame loops store whole vectors into it.
  alignas(64) Surface frame_buffer{};
  const Palette& palette() const { return palette_; }
  // Goes up on every change of the palette, so a viewer can tell when to
  // reload its colours.
  std::uint64_t palette_version() const { return palette_version_; }
  TextScreen text;

  void PortOut(std::uint16_t port, std::uint8_t value);
  std::uint8_t PortIn(std::uint16_t port);

  // The keyboard controller delivers one byte: it shows on port 60h, and the
  // BIOS keyboard handler turns make codes into queue entries.
  void ScanByte(std::uint8_t byte);
  void Key(KeyEvent event);

  // BIOS keyboard service, as the programs see it.
  bool KeyAvailable() const { return held_scan_.has_value() || !queue_.empty(); }
  // The next character code, or nothing if no key waits. A key without a
  // character code gives 0 and holds back its scan code for the next call.
  std::optional<std::uint8_t> TakeKey();

  const std::deque<QueueEntry>& queue() const { return queue_; }

 private:
  void PushQueue(QueueEntry entry);
  std::optional<QueueEntry> Translate(PcKey key) const;
  void ResetPalette();

  std::uint8_t mode_ = kModeText;
  Palette palette_{};
  std::uint64_t palette_version_ = 0;
  std::uint8_t dac_write_index_ = 0, dac_read_index_ = 0;
  int dac_write_component_ = 0, dac_read_component_ = 0;
  std::array<std::uint8_t, 3> dac_latch_{};

  std::uint8_t port60_ = kPortAtStart;
  bool extended_prefix_ = false;
  bool left_shift_ = false, right_shift_ = false, ctrl_ = false, alt_ = false;
  bool caps_lock_ = false, num_lock_ = false;
  std::deque<QueueEntry> queue_;
  std::optional<std::uint8_t> held_scan_;
};

}  // namespace pc

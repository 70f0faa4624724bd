/*
 * Drives the emulated machine through its public operations and checks what a program or a viewer
 * would see. The first tests cover mode changes, text output with scrolling, and the palette ports
 * in both directions. The keyboard tests feed key events to fresh machines and compare the
 * resulting queue entries, then check the limit of the queue and the order in which keys are read.
 * Each test builds its own machine or text screen, so no modifier or palette change carries over.
 */
#include "platform/pc/machine.h"

#include <gtest/gtest.h>

#include "tests/support/vga_palette.h"

namespace pc {
namespace {

TEST(Modes, GraphicsModeClearsTheScreenAndLoadsTheDefaultPalette) {
  Machine m;
  // The screen and one palette entry are changed first, so that the checks below can only pass if
  // the mode change resets both.
  m.frame_buffer.fill(7);
  m.PortOut(kPortDacWriteIndex, 5);
  for (std::uint8_t v : {1, 2, 3}) m.PortOut(kPortDacData, v);
  m.SetMode(kModeGraphics);
  EXPECT_TRUE(m.graphics());
  for (std::uint8_t b : m.frame_buffer) ASSERT_EQ(b, 0);
  for (int n = 0; n < 256; ++n) {
    const auto want = testing_palette::kVgaDefaultPalette[static_cast<std::size_t>(n)];
    EXPECT_EQ(m.palette()[n], (Rgb6{want.r, want.g, want.b})) << "entry " << n;
  }
}

TEST(Modes, TextModeClearsTheTextScreen) {
  Machine m;
  m.text.WriteLine("hello");
  // The machine is in text mode already; setting the same mode again must still clear the screen.
  m.SetMode(kModeText);
  EXPECT_FALSE(m.graphics());
  EXPECT_EQ(m.text.Row(0), std::string(80, ' '));
  EXPECT_EQ(m.text.row, 0);
}

TEST(TextScreen, WritesLinesAndScrollsAtTheBottom) {
  TextScreen t;
  // The cells of a new TextScreen are zero bytes; Clear turns them into the spaces that the row
  // comparisons expect.
  t.Clear();
  for (int i = 0; i < 26; ++i) t.WriteLine("line " + std::to_string(i));
  // The line end after the bottom line scrolls at once, so the cursor
  // waits on a blank bottom line.
  EXPECT_EQ(t.Row(0).substr(0, 7), "line 2 ");
  EXPECT_EQ(t.Row(23).substr(0, 8), "line 25 ");
  EXPECT_EQ(t.Row(24), std::string(80, ' '));
  EXPECT_EQ(t.row, 24);
  // A line of exactly 80 characters moves the cursor on by itself, and the
  // line end adds a second step, as the teletype output of a PC does.
  t.Clear();
  // The 80th character moves the cursor to row 1 and the line end to row 2, so row 1 stays blank.
  t.WriteLine(std::string(80, 'x'));
  t.WriteLine("y");
  EXPECT_EQ(t.Row(1), std::string(80, ' '));
  EXPECT_EQ(t.Row(2)[0], 'y');
}

TEST(Dac, ThreeWritesSetAnEntryAndTheIndexMovesOn) {
  Machine m;
  // Taken as a starting point, because the constructor has already raised the version by loading
  // the default palette.
  const std::uint64_t version = m.palette_version();
  m.PortOut(kPortDacWriteIndex, 255);
  // Six bytes make two entries: 255, then 0 after the wrap. In the second, 0xFF is masked to 0x3F
  // and 0x40 to 0.
  for (std::uint8_t v : {10, 20, 30, 0xFF, 0x40, 0x01}) m.PortOut(kPortDacData, v);
  EXPECT_EQ(m.palette()[255], (Rgb6{10, 20, 30}));
  // The index wraps from 255 to 0; components keep their low six bits.
  EXPECT_EQ(m.palette()[0], (Rgb6{0x3F, 0x00, 0x01}));
  // One step for each completed entry, not for each byte written.
  EXPECT_EQ(m.palette_version(), version + 2);
  // Two components alone change nothing.
  m.PortOut(kPortDacWriteIndex, 1);
  m.PortOut(kPortDacData, 9);
  m.PortOut(kPortDacData, 9);
  // Entry 1 still has its default blue, as the two bytes wait in the latch.
  EXPECT_EQ(m.palette()[1], (Rgb6{0, 0, 42}));
}

TEST(Dac, ReadsBackThroughTheReadIndex) {
  Machine m;
  m.PortOut(kPortDacWriteIndex, 3);
  for (std::uint8_t v : {1, 2, 3, 4, 5, 6}) m.PortOut(kPortDacData, v);
  // The read index is separate from the write index, which by now has moved on to entry 5.
  m.PortOut(kPortDacReadIndex, 3);
  std::vector<std::uint8_t> got;
  // Six reads cross from entry 3 to entry 4 without setting the index again.
  for (int i = 0; i < 6; ++i) got.push_back(m.PortIn(kPortDacData));
  EXPECT_EQ(got, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST(Port60, ShowsTheLastByteDelivered) {
  Machine m;
  // Before any key event the port shows the starting value, kPortAtStart.
  EXPECT_EQ(m.PortIn(kPortKeyboardData), 0x9C);
  m.Key({keys::kEsc, true});
  EXPECT_EQ(m.PortIn(kPortKeyboardData), 0x01);
  m.Key({keys::kEsc, false});
  EXPECT_EQ(m.PortIn(kPortKeyboardData), 0x81);
  m.Key({keys::kUp, true});
  // An extended key delivers two bytes, E0h and then 48h; the port keeps only the second.
  EXPECT_EQ(m.PortIn(kPortKeyboardData), 0x48);
  // A port that the machine does not handle reads as 0xFF.
  EXPECT_EQ(m.PortIn(0x61), 0xFF);
}

// Types each event list into a fresh machine and returns the queue.
std::vector<QueueEntry> QueueAfter(std::initializer_list<KeyEvent> events) {
  Machine m;
  for (const KeyEvent& e : events) m.Key(e);
  // The entries are copied out, since the queue goes away with the local machine.
  return {m.queue().begin(), m.queue().end()};
}

KeyEvent Down(PcKey k) { return {k, true}; }
KeyEvent Up(PcKey k) { return {k, false}; }

TEST(BiosKeyboard, TranslatesKeysAsAPcKeyboardDoes) {
  const PcKey a{0x1E}, one{0x02};
  struct Case {
    const char* what;
    std::vector<QueueEntry> got;
    QueueEntry want;
  };
  // The lists leave modifiers pressed where the key needs them; a modifier stores nothing, so each
  // case ends with exactly one entry.
  const Case cases[] = {
      {"a", QueueAfter({Down(a), Up(a)}), {'a', 0x1E}},
      {"Shift+a", QueueAfter({Down(keys::kLeftShift), Down(a)}), {'A', 0x1E}},
      {"right Shift+1", QueueAfter({Down(keys::kRightShift), Down(one)}), {'!', 0x02}},
      {"Caps a", QueueAfter({Down(keys::kCapsLock), Up(keys::kCapsLock), Down(a)}), {'A', 0x1E}},
      {"Caps Shift a", QueueAfter({Down(keys::kCapsLock), Down(keys::kLeftShift), Down(a)}), {'a', 0x1E}},
      {"Caps 1", QueueAfter({Down(keys::kCapsLock), Down(one)}), {'1', 0x02}},
      {"Ctrl+a", QueueAfter({Down(keys::kLeftCtrl), Down(a)}), {0x01, 0x1E}},
      // The controls Ctrl makes of the other keys, as the BIOS stores them.
      {"Ctrl+z", QueueAfter({Down(keys::kLeftCtrl), Down(PcKey{0x2C})}), {0x1A, 0x2C}},
      {"Ctrl+[", QueueAfter({Down(keys::kLeftCtrl), Down(PcKey{0x1A})}), {0x1B, 0x1A}},
      {"Ctrl+backslash", QueueAfter({Down(keys::kLeftCtrl), Down(PcKey{0x2B})}), {0x1C, 0x2B}},
      {"Ctrl+]", QueueAfter({Down(keys::kLeftCtrl), Down(PcKey{0x1B})}), {0x1D, 0x1B}},
      {"Ctrl+-", QueueAfter({Down(keys::kLeftCtrl), Down(PcKey{0x0C})}), {0x1F, 0x0C}},
      {"Ctrl+Enter", QueueAfter({Down(keys::kLeftCtrl), Down(keys::kEnter)}), {'\n', 0x1C}},
      {"Ctrl+Backspace", QueueAfter({Down(keys::kLeftCtrl), Down(PcKey{0x0E})}), {0x7F, 0x0E}},
      {"Ctrl+Space", QueueAfter({Down(keys::kLeftCtrl), Down(keys::kSpace)}), {' ', 0x39}},
      {"Alt+a", QueueAfter({Down(keys::kLeftAlt), Down(a)}), {0x00, 0x1E}},
      {"Enter", QueueAfter({Down(keys::kEnter)}), {'\r', 0x1C}},
      {"Esc", QueueAfter({Down(keys::kEsc)}), {0x1B, 0x01}},
      {"Space", QueueAfter({Down(keys::kSpace)}), {' ', 0x39}},
      {"F1", QueueAfter({Down(keys::kF1)}), {0, 0x3B}},
      {"Shift+F1", QueueAfter({Down(keys::kLeftShift), Down(keys::kF1)}), {0, 0x54}},
      {"Ctrl+F10", QueueAfter({Down(keys::kLeftCtrl), Down(keys::F(10))}), {0, 0x67}},
      {"Alt+F2", QueueAfter({Down(keys::kLeftAlt), Down(keys::F(2))}), {0, 0x69}},
      {"F11", QueueAfter({Down(keys::kF11)}), {0, 0x85}},
      {"Shift+F12", QueueAfter({Down(keys::kLeftShift), Down(keys::kF12)}), {0, 0x88}},
      {"grey Up", QueueAfter({Down(keys::kUp)}), {0, 0x48}},
      {"Del", QueueAfter({Down(keys::kDel)}), {0, 0x53}},
      {"keypad Enter", QueueAfter({Down(keys::kKeypadEnter)}), {'\r', 0x1C}},
      {"keypad 8", QueueAfter({Down(PcKey{0x48})}), {0, 0x48}},
      {"Num keypad 8", QueueAfter({Down(keys::kNumLock), Down(PcKey{0x48})}), {'8', 0x48}},
      {"Num keypad 5", QueueAfter({Down(keys::kNumLock), Down(PcKey{0x4C})}), {'5', 0x4C}},
      {"Shift keypad 5", QueueAfter({Down(keys::kLeftShift), Down(PcKey{0x4C})}), {'5', 0x4C}},
      {"Num Shift keypad 8", QueueAfter({Down(keys::kNumLock), Down(keys::kLeftShift), Down(PcKey{0x48})}), {0, 0x48}},
      {"keypad minus", QueueAfter({Down(PcKey{0x4A})}), {'-', 0x4A}},
  };
  for (const Case& c : cases) {
    // The size is asserted, not just expected, because the next line reads element 0.
    ASSERT_EQ(c.got.size(), 1u) << c.what;
    EXPECT_EQ(c.got[0], c.want) << c.what;
  }
}

TEST(BiosKeyboard, ModifiersReleasesAndKeysWithoutAKeystrokeStoreNothing) {
  struct Case {
    const char* what;
    std::vector<QueueEntry> got;
  };
  // Ctrl+1 belongs here because the key has a character but Ctrl has no control code for it. With
  // Num Lock and Shift together the keypad is back to cursor keys, among which 5 has no keystroke.
  const Case cases[] = {
      {"modifiers and releases",
       QueueAfter({Down(keys::kLeftShift), Up(keys::kLeftShift), Down(keys::kRightCtrl), Up(keys::kRightCtrl),
                   Down(keys::kCapsLock), Up(keys::kCapsLock), Up(keys::kEsc)})},
      {"keypad 5 without Num Lock", QueueAfter({Down(PcKey{0x4C})})},
      {"Num Shift keypad 5", QueueAfter({Down(keys::kNumLock), Down(keys::kLeftShift), Down(PcKey{0x4C})})},
      {"Scroll Lock", QueueAfter({Down(keys::kScrollLock)})},
      {"Num Lock", QueueAfter({Down(keys::kNumLock), Up(keys::kNumLock)})},
      {"Ctrl+1", QueueAfter({Down(keys::kLeftCtrl), Down(PcKey{0x02})})},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.got.empty()) << c.what;
}

TEST(BiosKeyboard, ExtendedPrefixAppliesToOneKeyOnly) {
  // The right Ctrl (E0 1D) is a modifier; after its release a plain key is plain.
  Machine m;
  m.Key(Down(keys::kRightCtrl));
  m.Key(Up(keys::kRightCtrl));
  // If the prefix were still in force, this key would be taken as extended and stored as 0 with
  // scan code 0x1E.
  m.Key(Down(PcKey{0x1E}));
  ASSERT_EQ(m.queue().size(), 1u);
  EXPECT_EQ(m.queue()[0], (QueueEntry{'a', 0x1E}));
}

TEST(BiosKeyboard, TheQueueHoldsFifteenKeys) {
  Machine m;
  // Repeated presses without a release each count as a keystroke; the last five find the queue
  // full and are dropped.
  for (int i = 0; i < 20; ++i) m.Key(Down(keys::kSpace));
  EXPECT_EQ(m.queue().size(), 15u);
}

TEST(BiosKeyboard, AKeyWithoutACharacterGivesZeroThenItsScanCode) {
  Machine m;
  EXPECT_FALSE(m.KeyAvailable());
  // An empty queue gives no value, which is distinct from the value 0 that announces a scan code.
  EXPECT_FALSE(m.TakeKey());
  m.Key(Down(keys::kF1));
  m.Key(Down(PcKey{0x1E}));
  EXPECT_TRUE(m.KeyAvailable());
  EXPECT_EQ(m.TakeKey(), 0);
  EXPECT_TRUE(m.KeyAvailable());  // the held scan code counts as a key
  EXPECT_EQ(m.TakeKey(), 0x3B);
  // The 'a' was queued before the first read, yet it comes only after both bytes of F1.
  EXPECT_EQ(m.TakeKey(), 'a');
  EXPECT_FALSE(m.KeyAvailable());
}

}  // namespace
}  // namespace pc

/*
 * Checks the way of a key from an SDL event to the program. KeyRouter turns each event into a PC
 * key event, a hot key or nothing; the tests feed the PC key events to a Machine and look at the
 * scan code on the keyboard port and at the entries in the keyboard queue. Other tests compare the
 * key table alone with a written-out keyboard, and the hot keys with the commands they ask of the
 * host. The router remembers keys it has swallowed and the machine remembers held modifiers, so
 * both are made anew wherever a test needs a clean start.
 */
#include "platform/display/shared/key_map.h"

#include <gtest/gtest.h>

#include <SDL_keyboard.h>

#include <map>
#include <optional>
#include <vector>

#include "platform/pc/machine.h"

namespace pc::display {
namespace {

using Entry = std::optional<QueueEntry>;

// What the BIOS stores for a key typed alone, with Shift and with Ctrl held.
struct Case {
  SDL_Scancode scancode;
  std::vector<std::uint8_t> make;  // with the E0h prefix for extended keys
  // A queue entry is the character and then the scan code; character 0 marks a key without one,
  // such as F1. Nothing means that the key leaves the queue empty in that state, as Ctrl+1 does.
  Entry plain, shifted, ctrl;
};

// Makes the release sequence from the press sequence. Only the last byte gets the break bit and
// the prefix stays as it is: E0h 48h becomes E0h C8h. The sequence must not be empty, since back()
// needs an element.
std::vector<std::uint8_t> Break(std::vector<std::uint8_t> make) {
  make.back() |= kBreakBit;
  return make;
}

// Types the key through the router into a fresh machine, with a modifier
// (or none) held around it; returns what entered the queue.
Entry Typed(SDL_Scancode scancode, std::optional<SDL_Scancode> modifier, Uint16 mods) {
  // A new machine and router for each call, so no shift state or queue entry carries over from the
  // key typed before.
  Machine m;
  KeyRouter router;
  // The router is told the modifiers through mods, but the machine learns of them only from the
  // modifier's own key events. That is why the modifier is fed as a key as well as passed as a
  // mask.
  auto feed = [&](SDL_Scancode s, bool pressed) {
    const Routed r = router.Route(s, pressed, false, mods);
    // No combination typed through here may be a hot key, so a row for, say, F5 or F11 would fail
    // in this place: Ctrl+F5 and plain F11 belong to the host.
    EXPECT_FALSE(r.hot);
    if (r.key) m.Key(*r.key);
  };
  // The modifier goes down first and comes up last, so it is held for both halves of the key.
  if (modifier) feed(*modifier, true);
  feed(scancode, true);
  feed(scancode, false);
  if (modifier) feed(*modifier, false);
  // Shift, Ctrl and Alt put nothing in the queue by themselves, so an empty queue is a proper
  // result here and not an error.
  if (m.queue().empty()) return std::nullopt;
  // One entry for the whole sequence: neither the release of the key nor the modifier around it
  // may add another.
  EXPECT_EQ(m.queue().size(), 1u);
  return m.queue().front();
}

TEST(WindowKeys, SdlKeysBecomePcKeys) {
  // Ctrl with a letter keeps the low five bits of its character: 'z' is 7Ah and becomes 1Ah.
  // Function keys change their scan code instead, F1 going from 3Bh to 54h with Shift and 5Eh with
  // Ctrl. Keypad 7 gives a digit only with Shift, as Num Lock is off in a fresh machine. Extended
  // keys are stored without their E0h prefix.
  const Case cases[] = {
      {SDL_SCANCODE_A, {0x1E}, QueueEntry{'a', 0x1E}, QueueEntry{'A', 0x1E}, QueueEntry{0x01, 0x1E}},
      {SDL_SCANCODE_Z, {0x2C}, QueueEntry{'z', 0x2C}, QueueEntry{'Z', 0x2C}, QueueEntry{0x1A, 0x2C}},
      {SDL_SCANCODE_Q, {0x10}, QueueEntry{'q', 0x10}, QueueEntry{'Q', 0x10}, QueueEntry{0x11, 0x10}},
      {SDL_SCANCODE_1, {0x02}, QueueEntry{'1', 0x02}, QueueEntry{'!', 0x02}, std::nullopt},
      {SDL_SCANCODE_0, {0x0B}, QueueEntry{'0', 0x0B}, QueueEntry{')', 0x0B}, std::nullopt},
      {SDL_SCANCODE_SLASH, {0x35}, QueueEntry{'/', 0x35}, QueueEntry{'?', 0x35}, std::nullopt},
      {SDL_SCANCODE_GRAVE, {0x29}, QueueEntry{'`', 0x29}, QueueEntry{'~', 0x29}, std::nullopt},
      {SDL_SCANCODE_RETURN, {0x1C}, QueueEntry{'\r', 0x1C}, QueueEntry{'\r', 0x1C}, QueueEntry{'\n', 0x1C}},
      {SDL_SCANCODE_ESCAPE, {0x01}, QueueEntry{0x1B, 0x01}, QueueEntry{0x1B, 0x01}, QueueEntry{0x1B, 0x01}},
      {SDL_SCANCODE_SPACE, {0x39}, QueueEntry{' ', 0x39}, QueueEntry{' ', 0x39}, QueueEntry{' ', 0x39}},
      {SDL_SCANCODE_BACKSPACE, {0x0E}, QueueEntry{0x08, 0x0E}, QueueEntry{0x08, 0x0E}, QueueEntry{0x7F, 0x0E}},
      {SDL_SCANCODE_F1, {0x3B}, QueueEntry{0, 0x3B}, QueueEntry{0, 0x54}, QueueEntry{0, 0x5E}},
      {SDL_SCANCODE_F10, {0x44}, QueueEntry{0, 0x44}, QueueEntry{0, 0x5D}, QueueEntry{0, 0x67}},
      {SDL_SCANCODE_F12, {0x58}, QueueEntry{0, 0x86}, QueueEntry{0, 0x88}, QueueEntry{0, 0x8A}},
      {SDL_SCANCODE_KP_7, {0x47}, QueueEntry{0, 0x47}, QueueEntry{'7', 0x47}, QueueEntry{0, 0x47}},
      {SDL_SCANCODE_KP_MINUS, {0x4A}, QueueEntry{'-', 0x4A}, QueueEntry{'-', 0x4A}, QueueEntry{'-', 0x4A}},
      // Extended keys.
      {SDL_SCANCODE_UP, {0xE0, 0x48}, QueueEntry{0, 0x48}, QueueEntry{0, 0x48}, QueueEntry{0, 0x48}},
      {SDL_SCANCODE_PAGEDOWN, {0xE0, 0x51}, QueueEntry{0, 0x51}, QueueEntry{0, 0x51}, QueueEntry{0, 0x51}},
      {SDL_SCANCODE_DELETE, {0xE0, 0x53}, QueueEntry{0, 0x53}, QueueEntry{0, 0x53}, QueueEntry{0, 0x53}},
      {SDL_SCANCODE_KP_ENTER, {0xE0, 0x1C}, QueueEntry{'\r', 0x1C}, QueueEntry{'\r', 0x1C}, QueueEntry{'\n', 0x1C}},
      {SDL_SCANCODE_KP_DIVIDE, {0xE0, 0x35}, QueueEntry{'/', 0x35}, QueueEntry{'/', 0x35}, QueueEntry{'/', 0x35}},
      {SDL_SCANCODE_RCTRL, {0xE0, 0x1D}, std::nullopt, std::nullopt, std::nullopt},
      {SDL_SCANCODE_RALT, {0xE0, 0x38}, std::nullopt, std::nullopt, std::nullopt},
      {SDL_SCANCODE_LSHIFT, {0x2A}, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(SDL_GetScancodeName(c.scancode));
    KeyRouter router;
    const Routed down = router.Route(c.scancode, true, false, 0);
    const Routed up = router.Route(c.scancode, false, false, 0);
    // Both optionals are dereferenced below, so a missing event has to end the test here.
    ASSERT_TRUE(down.key && up.key);
    EXPECT_EQ(ScanBytes(*down.key), c.make);
    EXPECT_EQ(ScanBytes(*up.key), Break(c.make));

    Machine m;
    m.Key(*down.key);
    // The port is read once after each event and must show the last byte of the sequence, not the
    // prefix: for the Up key 48h after the press and C8h after the release.
    EXPECT_EQ(m.PortIn(kPortKeyboardData), c.make.back());
    m.Key(*up.key);
    EXPECT_EQ(m.PortIn(kPortKeyboardData), c.make.back() | kBreakBit);

    EXPECT_EQ(Typed(c.scancode, std::nullopt, 0), c.plain);
    EXPECT_EQ(Typed(c.scancode, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT), c.shifted);
    // Either Shift key must lead to the same entry, although the two send different make codes,
    // 2Ah and 36h.
    EXPECT_EQ(Typed(c.scancode, SDL_SCANCODE_RSHIFT, KMOD_RSHIFT), c.shifted);
    EXPECT_EQ(Typed(c.scancode, SDL_SCANCODE_LCTRL, KMOD_LCTRL), c.ctrl);
  }
}

// The whole keyboard in scan code set 1, by code, as the PC's documentation
// lists it; the keys that send E0h first are marked.
TEST(WindowKeys, EveryKeyOfTheBoardSendsItsDocumentedScanCode) {
  // The make code is given without its prefix; the flag tells apart keys that share a code, such
  // as Enter (1Ch) and the keypad's Enter (E0h 1Ch).
  struct Key {
    SDL_Scancode scancode;
    std::uint8_t make;
    bool extended;
  };
  const Key board[] = {
      {SDL_SCANCODE_ESCAPE, 0x01, false},
      {SDL_SCANCODE_1, 0x02, false},
      {SDL_SCANCODE_2, 0x03, false},
      {SDL_SCANCODE_3, 0x04, false},
      {SDL_SCANCODE_4, 0x05, false},
      {SDL_SCANCODE_5, 0x06, false},
      {SDL_SCANCODE_6, 0x07, false},
      {SDL_SCANCODE_7, 0x08, false},
      {SDL_SCANCODE_8, 0x09, false},
      {SDL_SCANCODE_9, 0x0A, false},
      {SDL_SCANCODE_0, 0x0B, false},
      {SDL_SCANCODE_MINUS, 0x0C, false},
      {SDL_SCANCODE_EQUALS, 0x0D, false},
      {SDL_SCANCODE_BACKSPACE, 0x0E, false},
      {SDL_SCANCODE_TAB, 0x0F, false},
      {SDL_SCANCODE_Q, 0x10, false},
      {SDL_SCANCODE_W, 0x11, false},
      {SDL_SCANCODE_E, 0x12, false},
      {SDL_SCANCODE_R, 0x13, false},
      {SDL_SCANCODE_T, 0x14, false},
      {SDL_SCANCODE_Y, 0x15, false},
      {SDL_SCANCODE_U, 0x16, false},
      {SDL_SCANCODE_I, 0x17, false},
      {SDL_SCANCODE_O, 0x18, false},
      {SDL_SCANCODE_P, 0x19, false},
      {SDL_SCANCODE_LEFTBRACKET, 0x1A, false},
      {SDL_SCANCODE_RIGHTBRACKET, 0x1B, false},
      {SDL_SCANCODE_RETURN, 0x1C, false},
      {SDL_SCANCODE_LCTRL, 0x1D, false},
      {SDL_SCANCODE_A, 0x1E, false},
      {SDL_SCANCODE_S, 0x1F, false},
      {SDL_SCANCODE_D, 0x20, false},
      {SDL_SCANCODE_F, 0x21, false},
      {SDL_SCANCODE_G, 0x22, false},
      {SDL_SCANCODE_H, 0x23, false},
      {SDL_SCANCODE_J, 0x24, false},
      {SDL_SCANCODE_K, 0x25, false},
      {SDL_SCANCODE_L, 0x26, false},
      {SDL_SCANCODE_SEMICOLON, 0x27, false},
      {SDL_SCANCODE_APOSTROPHE, 0x28, false},
      {SDL_SCANCODE_GRAVE, 0x29, false},
      {SDL_SCANCODE_LSHIFT, 0x2A, false},
      {SDL_SCANCODE_BACKSLASH, 0x2B, false},
      {SDL_SCANCODE_NONUSHASH, 0x2B, false},
      {SDL_SCANCODE_Z, 0x2C, false},
      {SDL_SCANCODE_X, 0x2D, false},
      {SDL_SCANCODE_C, 0x2E, false},
      {SDL_SCANCODE_V, 0x2F, false},
      {SDL_SCANCODE_B, 0x30, false},
      {SDL_SCANCODE_N, 0x31, false},
      {SDL_SCANCODE_M, 0x32, false},
      {SDL_SCANCODE_COMMA, 0x33, false},
      {SDL_SCANCODE_PERIOD, 0x34, false},
      {SDL_SCANCODE_SLASH, 0x35, false},
      {SDL_SCANCODE_RSHIFT, 0x36, false},
      {SDL_SCANCODE_KP_MULTIPLY, 0x37, false},
      {SDL_SCANCODE_LALT, 0x38, false},
      {SDL_SCANCODE_SPACE, 0x39, false},
      {SDL_SCANCODE_CAPSLOCK, 0x3A, false},
      {SDL_SCANCODE_F1, 0x3B, false},
      {SDL_SCANCODE_F2, 0x3C, false},
      {SDL_SCANCODE_F3, 0x3D, false},
      {SDL_SCANCODE_F4, 0x3E, false},
      {SDL_SCANCODE_F5, 0x3F, false},
      {SDL_SCANCODE_F6, 0x40, false},
      {SDL_SCANCODE_F7, 0x41, false},
      {SDL_SCANCODE_F8, 0x42, false},
      {SDL_SCANCODE_F9, 0x43, false},
      {SDL_SCANCODE_F10, 0x44, false},
      {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, false},
      {SDL_SCANCODE_SCROLLLOCK, 0x46, false},
      {SDL_SCANCODE_KP_7, 0x47, false},
      {SDL_SCANCODE_KP_8, 0x48, false},
      {SDL_SCANCODE_KP_9, 0x49, false},
      {SDL_SCANCODE_KP_MINUS, 0x4A, false},
      {SDL_SCANCODE_KP_4, 0x4B, false},
      {SDL_SCANCODE_KP_5, 0x4C, false},
      {SDL_SCANCODE_KP_6, 0x4D, false},
      {SDL_SCANCODE_KP_PLUS, 0x4E, false},
      {SDL_SCANCODE_KP_1, 0x4F, false},
      {SDL_SCANCODE_KP_2, 0x50, false},
      {SDL_SCANCODE_KP_3, 0x51, false},
      {SDL_SCANCODE_KP_0, 0x52, false},
      {SDL_SCANCODE_KP_PERIOD, 0x53, false},
      {SDL_SCANCODE_NONUSBACKSLASH, 0x56, false},
      {SDL_SCANCODE_F11, 0x57, false},
      {SDL_SCANCODE_F12, 0x58, false},
      {SDL_SCANCODE_KP_ENTER, 0x1C, true},
      {SDL_SCANCODE_RCTRL, 0x1D, true},
      {SDL_SCANCODE_KP_DIVIDE, 0x35, true},
      {SDL_SCANCODE_PRINTSCREEN, 0x37, true},
      {SDL_SCANCODE_RALT, 0x38, true},
      {SDL_SCANCODE_HOME, 0x47, true},
      {SDL_SCANCODE_UP, 0x48, true},
      {SDL_SCANCODE_PAGEUP, 0x49, true},
      {SDL_SCANCODE_LEFT, 0x4B, true},
      {SDL_SCANCODE_RIGHT, 0x4D, true},
      {SDL_SCANCODE_END, 0x4F, true},
      {SDL_SCANCODE_DOWN, 0x50, true},
      {SDL_SCANCODE_PAGEDOWN, 0x51, true},
      {SDL_SCANCODE_INSERT, 0x52, true},
      {SDL_SCANCODE_DELETE, 0x53, true},
      {SDL_SCANCODE_LGUI, 0x5B, true},
      {SDL_SCANCODE_RGUI, 0x5C, true},
      {SDL_SCANCODE_APPLICATION, 0x5D, true},
  };
  // Marks the scancodes that have a row, so that the second loop can demand that all the others
  // map to nothing. A key newly added to the map therefore needs a row in the table too.
  std::vector<bool> listed(SDL_NUM_SCANCODES);
  for (const Key& k : board) {
    listed[k.scancode] = true;
    // An empty optional compares unequal to any key, so an unmapped scancode fails here without
    // being dereferenced.
    EXPECT_EQ(PcKeyFor(k.scancode), (PcKey{k.make, k.extended})) << SDL_GetScancodeName(k.scancode);
  }
  // Keys the PC does not have send nothing.
  for (int s = 0; s < SDL_NUM_SCANCODES; ++s) {
    // Pause has no row, so it must come out as nothing here; it reaches the host as a hot key
    // instead.
    if (!listed[static_cast<std::size_t>(s)]) {
      EXPECT_FALSE(PcKeyFor(static_cast<SDL_Scancode>(s))) << SDL_GetScancodeName(static_cast<SDL_Scancode>(s));
    }
  }
}

// Looks for two scancodes that give the same make code and prefix, walking the whole scancode
// range instead of a list.
TEST(WindowKeys, EveryMappedKeyHasItsOwnCode) {
  // Two SDL keys share a PC key only where the PC has one key for both.
  std::map<std::pair<int, bool>, SDL_Scancode> seen;
  int mapped = 0;
  for (int s = 0; s < SDL_NUM_SCANCODES; ++s) {
    const auto key = PcKeyFor(static_cast<SDL_Scancode>(s));
    if (!key) continue;
    ++mapped;
    EXPECT_GT(key->make, 0);
    // Bit 7 of a scan byte marks a release, so a make code has to stay within 01h to 7Fh; at 80h
    // or above a press would read as the release of another key.
    EXPECT_LT(key->make, 0x80);
    // The prefix flag is part of the map's key, so Enter and keypad Enter do not collide. emplace
    // leaves an existing entry alone and reports fresh as false, which is how a second scancode
    // for the same PC key shows up.
    const auto [it, fresh] = seen.emplace(std::pair{key->make, key->extended}, static_cast<SDL_Scancode>(s));
    if (!fresh) {
      EXPECT_EQ(key->make, 0x2B) << SDL_GetScancodeName(static_cast<SDL_Scancode>(s));  // \ and the ISO # key
    }
  }
  EXPECT_GE(mapped, 100);  // the whole 101-key board
  EXPECT_FALSE(PcKeyFor(SDL_SCANCODE_MUTE));
  EXPECT_FALSE(PcKeyFor(SDL_SCANCODE_UNKNOWN));
}

TEST(WindowKeys, HeldKeyRepeatsAsFurtherPresses) {
  KeyRouter router;
  Machine m;
  // The first press and then two repeats. All three must give the same event, because a PC key
  // event has no mark for a repeat.
  for (bool repeat : {false, true, true}) {
    const Routed r = router.Route(SDL_SCANCODE_B, true, repeat, 0);
    ASSERT_TRUE(r.key);
    EXPECT_EQ(*r.key, (KeyEvent{PcKey{0x30}, true}));
    m.Key(*r.key);
  }
  // Each repeat is queued like a press of its own, so holding the key for three events types three
  // characters.
  EXPECT_EQ(m.queue().size(), 3u);
  m.Key(*router.Route(SDL_SCANCODE_B, false, false, 0).key);
  // The release code of B: 30h with the break bit, 80h, is B0h.
  EXPECT_EQ(m.PortIn(kPortKeyboardData), 0xB0);
}

// Follows each hot key through press, repeat, release and a plain press. F2 and F3 have two
// meanings each, so the router must look at Shift as well as Ctrl: Ctrl+F2 slows down,
// Ctrl+Shift+F2 nudges the number. F11 works with or without Shift.
TEST(WindowKeys, HotKeysNeverReachTheProgram) {
  struct Case {
    SDL_Scancode scancode;
    Uint16 mods;
    HotKey hot;
  } cases[] = {
      {SDL_SCANCODE_F11, 0, HotKey::kToggleFullscreen},
      {SDL_SCANCODE_F11, KMOD_LSHIFT, HotKey::kToggleFullscreen},
      {SDL_SCANCODE_RETURN, KMOD_LALT, HotKey::kToggleFullscreen},
      {SDL_SCANCODE_RETURN, KMOD_RALT, HotKey::kToggleFullscreen},
      {SDL_SCANCODE_KP_ENTER, KMOD_LALT, HotKey::kToggleFullscreen},
      {SDL_SCANCODE_F5, KMOD_LCTRL, HotKey::kScreenshot},
      {SDL_SCANCODE_F5, KMOD_RCTRL, HotKey::kScreenshot},
      {SDL_SCANCODE_F6, KMOD_LCTRL, HotKey::kToggleRecording},
      {SDL_SCANCODE_PAUSE, 0, HotKey::kTogglePause},
      {SDL_SCANCODE_PAUSE, KMOD_LCTRL, HotKey::kTogglePause},
      {SDL_SCANCODE_F7, KMOD_LCTRL, HotKey::kTogglePause},
      {SDL_SCANCODE_F8, KMOD_RCTRL, HotKey::kStep},
      {SDL_SCANCODE_F2, KMOD_LCTRL, HotKey::kSlower},
      {SDL_SCANCODE_F3, KMOD_LCTRL, HotKey::kFaster},
      {SDL_SCANCODE_F4, KMOD_RCTRL, HotKey::kDefaultSpeed},
      {SDL_SCANCODE_F9, KMOD_LCTRL, HotKey::kRestart},
      {SDL_SCANCODE_F1, KMOD_LCTRL | KMOD_LSHIFT, HotKey::kNextNumber},
      {SDL_SCANCODE_F2, KMOD_RCTRL | KMOD_LSHIFT, HotKey::kNumberDown},
      {SDL_SCANCODE_F3, KMOD_LCTRL | KMOD_RSHIFT, HotKey::kNumberUp},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(SDL_GetScancodeName(c.scancode));
    // One router serves the whole sequence of a case, as the later steps depend on what it
    // remembers of the first press.
    KeyRouter router;
    const Routed down = router.Route(c.scancode, true, false, c.mods);
    EXPECT_FALSE(down.key);
    EXPECT_EQ(down.hot, c.hot);
    // Held: the repeats are swallowed and do not act again.
    const Routed again = router.Route(c.scancode, true, true, c.mods);
    EXPECT_FALSE(again.key || again.hot);
    // The release is swallowed even once the modifier is up.
    const Routed up = router.Route(c.scancode, false, false, 0);
    // Here Ctrl or Alt is let go before the key. The modifiers no longer tell that this was a hot
    // key, so the router has to remember the press; otherwise the program would get a release
    // without its press.
    EXPECT_FALSE(up.key || up.hot);
    // And the key is the program's again without the modifier (F11 is
    // always the host's, and Pause is no key of the program's).
    if (c.scancode != SDL_SCANCODE_F11 && c.scancode != SDL_SCANCODE_PAUSE) {
      // The release must also have cleared that memory, or this ordinary press would be swallowed
      // as well and the program would lose the key.
      const Routed plain = router.Route(c.scancode, true, false, 0);
      EXPECT_FALSE(plain.hot);
      EXPECT_TRUE(plain.key);
    }
  }
}

// The table names all twelve hot keys. The loop checks only what is listed, so a new hot key needs
// a row here.
TEST(WindowKeys, HotKeysAskTheHostForItsCommands) {
  const std::pair<HotKey, std::optional<HostCommand>> cases[] = {
      {HotKey::kToggleFullscreen, std::nullopt},  // the window's own
      {HotKey::kScreenshot, HostCommand::kScreenshot},
      {HotKey::kToggleRecording, HostCommand::kToggleRecording},
      {HotKey::kTogglePause, HostCommand::kTogglePause},
      {HotKey::kStep, HostCommand::kStep},
      {HotKey::kSlower, HostCommand::kSlower},
      {HotKey::kFaster, HostCommand::kFaster},
      {HotKey::kDefaultSpeed, HostCommand::kDefaultSpeed},
      {HotKey::kRestart, HostCommand::kRestart},
      {HotKey::kNextNumber, HostCommand::kNextNumber},
      {HotKey::kNumberDown, HostCommand::kNumberDown},
      {HotKey::kNumberUp, HostCommand::kNumberUp},
  };
  // The number in the failure message is the hot key's place in the enum, since a scoped enum
  // cannot be streamed without a cast.
  for (const auto& [hot, command] : cases) EXPECT_EQ(HostCommandFor(hot), command) << static_cast<int>(hot);
}

// Types Ctrl+F5 and then a plain A through one router into one machine, and reads the machine's
// Ctrl state from what the A turns into.
TEST(WindowKeys, ModifiersOfAHotKeyStillReachTheProgram) {
  // The Ctrl of Ctrl+F5 went down first; the program sees it go down and up,
  // so its shift state stays right.
  KeyRouter router;
  Machine m;
  for (auto [s, pressed, mods] : {std::tuple{SDL_SCANCODE_LCTRL, true, Uint16{KMOD_LCTRL}},
                                  {SDL_SCANCODE_F5, true, Uint16{KMOD_LCTRL}},
                                  {SDL_SCANCODE_F5, false, Uint16{KMOD_LCTRL}},
                                  {SDL_SCANCODE_LCTRL, false, Uint16{0}},
                                  {SDL_SCANCODE_A, true, Uint16{0}}}) {
    const Routed r = router.Route(s, pressed, false, mods);
    // Only the F5 events yield no key and are left out; both Ctrl events go through to the
    // machine.
    if (r.key) m.Key(*r.key);
  }
  // Neither Ctrl nor the hot key may have queued anything, so the A is the only entry. front()
  // needs a queue that is not empty, hence the assertion that stops the test.
  ASSERT_EQ(m.queue().size(), 1u);
  // Had the release of Ctrl been lost, the machine would still hold it down and the A would arrive
  // as 01h instead of 'a'.
  EXPECT_EQ(m.queue().front(), (QueueEntry{'a', 0x1E}));
}

}  // namespace
}  // namespace pc::display

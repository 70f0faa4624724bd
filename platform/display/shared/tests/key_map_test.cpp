#include "platform/display/shared/key_map.h"

#include <gtest/gtest.h>

#include <SDL_keyboard.h>

#include <map>
#include <optional>

#include "platform/pc/machine.h"

namespace pc::window {
namespace {

using Entry = std::optional<QueueEntry>;

// What the BIOS stores for a key typed alone, with Shift and with Ctrl held.
struct Case {
  SDL_Scancode scancode;
  std::vector<std::uint8_t> make;  // with the E0h prefix for extended keys
  Entry plain, shifted, ctrl;
};

std::vector<std::uint8_t> Break(std::vector<std::uint8_t> make) {
  make.back() |= kBreakBit;
  return make;
}

// Types the key through the router into a fresh machine, with a modifier
// (or none) held around it; returns what entered the queue.
Entry Typed(SDL_Scancode scancode, std::optional<SDL_Scancode> modifier, Uint16 mods) {
  Machine m;
  KeyRouter router;
  auto feed = [&](SDL_Scancode s, bool pressed) {
    const Routed r = router.Route(s, pressed, false, mods);
    EXPECT_FALSE(r.hot);
    if (r.key) m.Key(*r.key);
  };
  if (modifier) feed(*modifier, true);
  feed(scancode, true);
  feed(scancode, false);
  if (modifier) feed(*modifier, false);
  if (m.queue().empty()) return std::nullopt;
  EXPECT_EQ(m.queue().size(), 1u);
  return m.queue().front();
}

TEST(WindowKeys, SdlKeysBecomePcKeys) {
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
    ASSERT_TRUE(down.key && up.key);
    EXPECT_EQ(ScanBytes(*down.key), c.make);
    EXPECT_EQ(ScanBytes(*up.key), Break(c.make));

    Machine m;
    m.Key(*down.key);
    EXPECT_EQ(m.PortIn(kPortKeyboardData), c.make.back());
    m.Key(*up.key);
    EXPECT_EQ(m.PortIn(kPortKeyboardData), c.make.back() | kBreakBit);

    EXPECT_EQ(Typed(c.scancode, std::nullopt, 0), c.plain);
    EXPECT_EQ(Typed(c.scancode, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT), c.shifted);
    EXPECT_EQ(Typed(c.scancode, SDL_SCANCODE_RSHIFT, KMOD_RSHIFT), c.shifted);
    EXPECT_EQ(Typed(c.scancode, SDL_SCANCODE_LCTRL, KMOD_LCTRL), c.ctrl);
  }
}

TEST(WindowKeys, EveryMappedKeyHasItsOwnCode) {
  // Two SDL keys share a PC key only where the PC has one key for both.
  std::map<std::pair<int, bool>, SDL_Scancode> seen;
  int mapped = 0;
  for (int s = 0; s < SDL_NUM_SCANCODES; ++s) {
    const auto key = PcKeyFor(static_cast<SDL_Scancode>(s));
    if (!key) continue;
    ++mapped;
    EXPECT_GT(key->make, 0);
    EXPECT_LT(key->make, 0x80);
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
  for (bool repeat : {false, true, true}) {
    const Routed r = router.Route(SDL_SCANCODE_B, true, repeat, 0);
    ASSERT_TRUE(r.key);
    EXPECT_EQ(*r.key, (KeyEvent{PcKey{0x30}, true}));
    m.Key(*r.key);
  }
  EXPECT_EQ(m.queue().size(), 3u);
  m.Key(*router.Route(SDL_SCANCODE_B, false, false, 0).key);
  EXPECT_EQ(m.PortIn(kPortKeyboardData), 0xB0);
}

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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(SDL_GetScancodeName(c.scancode));
    KeyRouter router;
    const Routed down = router.Route(c.scancode, true, false, c.mods);
    EXPECT_FALSE(down.key);
    EXPECT_EQ(down.hot, c.hot);
    // Held: the repeats are swallowed and do not act again.
    const Routed again = router.Route(c.scancode, true, true, c.mods);
    EXPECT_FALSE(again.key || again.hot);
    // The release is swallowed even once the modifier is up.
    const Routed up = router.Route(c.scancode, false, false, 0);
    EXPECT_FALSE(up.key || up.hot);
    // And the key is the program's again without the modifier (F11 is
    // always the host's).
    if (c.scancode != SDL_SCANCODE_F11) {
      const Routed plain = router.Route(c.scancode, true, false, 0);
      EXPECT_FALSE(plain.hot);
      EXPECT_TRUE(plain.key);
    }
  }
}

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
    if (r.key) m.Key(*r.key);
  }
  ASSERT_EQ(m.queue().size(), 1u);
  EXPECT_EQ(m.queue().front(), (QueueEntry{'a', 0x1E}));
}

}  // namespace
}  // namespace pc::window

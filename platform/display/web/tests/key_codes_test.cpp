#include "platform/display/web/key_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc/machine.h"

namespace pc::web {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The bytes the keyboard controller delivers when the key of the code goes
// down and when it goes up; nothing for a code that is no PC key.
std::pair<Bytes, Bytes> ScanBytesFor(std::string_view code) {
  PageKeys keys;
  const PageKey down = keys.Route(code, true, false, 0);
  const PageKey up = keys.Route(code, false, false, 0);
  if (!down.key || !up.key) return {};
  return {ScanBytes(*down.key), ScanBytes(*up.key)};
}

struct CodeCase {
  const char* code;
  Bytes make;  // the release is the same with 80h added to the last byte
};

void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.code; }

class ScanCodes : public testing::TestWithParam<CodeCase> {};

TEST_P(ScanCodes, AreThoseOfTheKeyInTheSamePlace) {
  const CodeCase& c = GetParam();
  const auto [down, up] = ScanBytesFor(c.code);
  EXPECT_EQ(down, c.make);
  Bytes release = c.make;
  release.back() |= 0x80;
  EXPECT_EQ(up, release);
}

INSTANTIATE_TEST_SUITE_P(
    MainBlock, ScanCodes,
    testing::Values(CodeCase{"Escape", {0x01}}, CodeCase{"Digit1", {0x02}}, CodeCase{"Digit9", {0x0A}},
                    CodeCase{"Digit0", {0x0B}}, CodeCase{"Minus", {0x0C}}, CodeCase{"Equal", {0x0D}},
                    CodeCase{"Backspace", {0x0E}}, CodeCase{"Tab", {0x0F}}, CodeCase{"KeyQ", {0x10}},
                    CodeCase{"BracketRight", {0x1B}}, CodeCase{"Enter", {0x1C}}, CodeCase{"ControlLeft", {0x1D}},
                    CodeCase{"KeyA", {0x1E}}, CodeCase{"Quote", {0x28}}, CodeCase{"Backquote", {0x29}},
                    CodeCase{"ShiftLeft", {0x2A}}, CodeCase{"Backslash", {0x2B}}, CodeCase{"KeyZ", {0x2C}},
                    CodeCase{"KeyM", {0x32}}, CodeCase{"Slash", {0x35}}, CodeCase{"ShiftRight", {0x36}},
                    CodeCase{"AltLeft", {0x38}}, CodeCase{"Space", {0x39}}, CodeCase{"CapsLock", {0x3A}},
                    CodeCase{"IntlBackslash", {0x56}}));

INSTANTIATE_TEST_SUITE_P(FunctionKeysAndKeypad, ScanCodes,
                         testing::Values(CodeCase{"F1", {0x3B}}, CodeCase{"F5", {0x3F}}, CodeCase{"F9", {0x43}},
                                         CodeCase{"F10", {0x44}}, CodeCase{"F12", {0x58}}, CodeCase{"NumLock", {0x45}},
                                         CodeCase{"ScrollLock", {0x46}}, CodeCase{"Numpad7", {0x47}},
                                         CodeCase{"NumpadSubtract", {0x4A}}, CodeCase{"Numpad5", {0x4C}},
                                         CodeCase{"NumpadAdd", {0x4E}}, CodeCase{"Numpad1", {0x4F}},
                                         CodeCase{"Numpad0", {0x52}}, CodeCase{"NumpadDecimal", {0x53}},
                                         CodeCase{"NumpadMultiply", {0x37}}));

// (F11 is the full-screen hot key; see below.)

// The grey keys send E0h before their make and their break code.
INSTANTIATE_TEST_SUITE_P(GreyKeys, ScanCodes,
                         testing::Values(CodeCase{"NumpadEnter", {0xE0, 0x1C}}, CodeCase{"ControlRight", {0xE0, 0x1D}},
                                         CodeCase{"NumpadDivide", {0xE0, 0x35}}, CodeCase{"AltRight", {0xE0, 0x38}},
                                         CodeCase{"Home", {0xE0, 0x47}}, CodeCase{"ArrowUp", {0xE0, 0x48}},
                                         CodeCase{"PageUp", {0xE0, 0x49}}, CodeCase{"ArrowLeft", {0xE0, 0x4B}},
                                         CodeCase{"ArrowRight", {0xE0, 0x4D}}, CodeCase{"End", {0xE0, 0x4F}},
                                         CodeCase{"ArrowDown", {0xE0, 0x50}}, CodeCase{"PageDown", {0xE0, 0x51}},
                                         CodeCase{"Insert", {0xE0, 0x52}}, CodeCase{"Delete", {0xE0, 0x53}},
                                         CodeCase{"MetaLeft", {0xE0, 0x5B}}, CodeCase{"MetaRight", {0xE0, 0x5C}},
                                         CodeCase{"ContextMenu", {0xE0, 0x5D}}));

TEST(ScancodeForCode, NamesNoKeyForCodesThatAreNotOnAPcKeyboardOrMalformed) {
  for (const char* code : {"", "Key", "Keya", "KeyAA", "Digit", "Digit10", "F0", "F13", "F1 ", "Numpad",
                           "MediaPlayPause", "AudioVolumeUp", "Unidentified", "escape"}) {
    EXPECT_FALSE(ScancodeForCode(code)) << '"' << code << '"';
    PageKeys keys;
    const PageKey routed = keys.Route(code, true, false, 0);
    EXPECT_FALSE(routed.key || routed.hot || routed.taken) << '"' << code << '"';
  }
}

// Key events through the emulated BIOS keyboard, as the page delivers them.
struct Typed {
  const char* code;
  bool pressed;
  unsigned modifiers = 0;
};

std::vector<QueueEntry> QueueAfter(std::initializer_list<Typed> events) {
  PageKeys keys;
  Machine machine;
  for (const Typed& e : events) {
    if (const PageKey routed = keys.Route(e.code, e.pressed, false, e.modifiers); routed.key) machine.Key(*routed.key);
  }
  return {machine.queue().begin(), machine.queue().end()};
}

TEST(PageKeys, GiveTheBiosCharacterCodesWithShiftCapsLockAndCtrl) {
  EXPECT_EQ(QueueAfter({{"KeyA", true}, {"KeyA", false}, {"Digit2", true}}),
            (std::vector<QueueEntry>{{'a', 0x1E}, {'2', 0x03}}));
  EXPECT_EQ(QueueAfter({{"ShiftLeft", true, kShift},
                        {"KeyA", true, kShift},
                        {"Digit2", true, kShift},
                        {"ShiftLeft", false},
                        {"KeyA", true}}),
            (std::vector<QueueEntry>{{'A', 0x1E}, {'@', 0x03}, {'a', 0x1E}}));
  // Caps Lock shifts the letters only, and Shift undoes it.
  EXPECT_EQ(QueueAfter({{"CapsLock", true},
                        {"CapsLock", false},
                        {"KeyQ", true},
                        {"Digit1", true},
                        {"ShiftRight", true, kShift},
                        {"KeyQ", true, kShift}}),
            (std::vector<QueueEntry>{{'Q', 0x10}, {'1', 0x02}, {'q', 0x10}}));
  EXPECT_EQ(QueueAfter({{"ControlLeft", true, kCtrl},
                        {"KeyC", true, kCtrl},
                        {"BracketLeft", true, kCtrl},
                        {"ControlLeft", false},
                        {"KeyC", true}}),
            (std::vector<QueueEntry>{{0x03, 0x2E}, {0x1B, 0x1A}, {'c', 0x2E}}));
  // The grey keys and the function keys: no character, their scan code.
  EXPECT_EQ(QueueAfter({{"ArrowUp", true}, {"NumpadEnter", true}, {"F5", true}}),
            (std::vector<QueueEntry>{{0, 0x48}, {'\r', 0x1C}, {0, 0x3F}}));
}

TEST(PageKeys, HotKeysAreThePagesAndNoPartOfThemReachesTheProgram) {
  struct Case {
    const char* code;
    unsigned modifiers;
    display::HotKey hot;
  };
  for (const Case& c :
       {Case{"F11", 0, display::HotKey::kToggleFullscreen}, Case{"Enter", kAlt, display::HotKey::kToggleFullscreen},
        Case{"NumpadEnter", kAlt, display::HotKey::kToggleFullscreen}, Case{"F5", kCtrl, display::HotKey::kScreenshot},
        Case{"F6", kCtrl, display::HotKey::kToggleRecording}, Case{"Pause", 0, display::HotKey::kTogglePause},
        Case{"F7", kCtrl, display::HotKey::kTogglePause}, Case{"F8", kCtrl, display::HotKey::kStep},
        Case{"F2", kCtrl, display::HotKey::kSlower}, Case{"F3", kCtrl, display::HotKey::kFaster},
        Case{"F9", kCtrl, display::HotKey::kRestart}}) {
    SCOPED_TRACE(c.code);
    PageKeys keys;
    const PageKey down = keys.Route(c.code, true, false, c.modifiers);
    EXPECT_EQ(down.hot, c.hot);
    EXPECT_FALSE(down.key);
    EXPECT_TRUE(down.taken);
    for (const PageKey& rest : {keys.Route(c.code, true, true, c.modifiers), keys.Route(c.code, false, false, 0)}) {
      EXPECT_FALSE(rest.key);
      EXPECT_FALSE(rest.hot);
      EXPECT_TRUE(rest.taken);  // nor does the browser act on it
    }
    // Once released, the key is the program's again.
    const PageKey again = keys.Route(c.code, true, false, 0);
    if (c.modifiers == 0) {
      EXPECT_EQ(again.hot, c.hot);
    } else {
      ASSERT_TRUE(again.key);
      EXPECT_TRUE(again.key->pressed);
    }
  }
}

TEST(PageKeys, TheBrowsersOwnKeysAndRepeatsGoToTheProgram) {
  PageKeys keys;
  // F5 (reload) and Ctrl+W (close the tab) are the program's keys while the
  // page holds the keyboard (the default of Route).
  for (const Typed& e : {Typed{"F5", true}, Typed{"F5", false}, Typed{"ControlLeft", true, kCtrl},
                         Typed{"KeyW", true, kCtrl}, Typed{"KeyW", false, kCtrl}, Typed{"ControlLeft", false}}) {
    const PageKey routed = keys.Route(e.code, e.pressed, false, e.modifiers);
    ASSERT_TRUE(routed.key) << e.code;
    EXPECT_EQ(routed.key->pressed, e.pressed) << e.code;
    EXPECT_TRUE(routed.taken) << e.code;
    EXPECT_FALSE(routed.hot) << e.code;
  }
  // A held key repeats as the PC keyboard's typematic repeat: more presses.
  const PageKey first = keys.Route("KeyX", true, false, 0);
  const PageKey repeat = keys.Route("KeyX", true, true, 0);
  ASSERT_TRUE(first.key && repeat.key);
  EXPECT_EQ(*repeat.key, *first.key);
  EXPECT_TRUE(repeat.key->pressed);
}

struct ShortcutCase {
  const char* code;
  unsigned modifiers;
  bool browsers;
};

void PrintTo(const ShortcutCase& c, std::ostream* os) { *os << c.code << " with modifiers " << c.modifiers; }

class Shortcuts : public testing::TestWithParam<ShortcutCase> {};

// Where the browser keeps its shortcuts, they reach neither the program nor
// the hot keys, and the page lets the browser have them; everything else is
// routed as before. With the keyboard lock, all of them are the program's.
TEST_P(Shortcuts, StayTheBrowsersUnlessThePageHoldsTheKeyboard) {
  const ShortcutCase& c = GetParam();
  EXPECT_EQ(IsBrowserShortcut(c.code, c.modifiers), c.browsers);
  PageKeys kept;
  const PageKey down = kept.Route(c.code, true, false, c.modifiers, true);
  const PageKey up = kept.Route(c.code, false, false, c.modifiers, true);
  if (c.browsers) {
    EXPECT_FALSE(down.key || down.hot || down.taken);
    EXPECT_FALSE(up.key || up.hot || up.taken);
  } else {
    EXPECT_TRUE(down.taken);
    EXPECT_TRUE(down.key || down.hot);
  }
  PageKeys locked;
  const PageKey held = locked.Route(c.code, true, false, c.modifiers, false);
  EXPECT_TRUE(held.taken);
  EXPECT_TRUE(held.key || held.hot);
}

INSTANTIATE_TEST_SUITE_P(Browsers, Shortcuts,
                         testing::Values(ShortcutCase{"F5", 0, true}, ShortcutCase{"F5", kShift, true},
                                         ShortcutCase{"F1", 0, true}, ShortcutCase{"F12", 0, true},
                                         ShortcutCase{"KeyR", kCtrl, true}, ShortcutCase{"KeyR", kCtrl | kShift, true},
                                         ShortcutCase{"KeyW", kCtrl, true}, ShortcutCase{"KeyT", kCtrl, true},
                                         ShortcutCase{"KeyN", kCtrl, true}, ShortcutCase{"KeyI", kCtrl | kShift, true},
                                         ShortcutCase{"Tab", kCtrl, true}, ShortcutCase{"PageDown", kCtrl, true},
                                         ShortcutCase{"Digit1", kCtrl, true}, ShortcutCase{"Equal", kCtrl, true},
                                         ShortcutCase{"Minus", kCtrl, true}, ShortcutCase{"ArrowLeft", kAlt, true},
                                         ShortcutCase{"KeyR", kMeta, true}, ShortcutCase{"KeyQ", kMeta, true}));

INSTANTIATE_TEST_SUITE_P(Programs, Shortcuts,
                         testing::Values(ShortcutCase{"KeyR", 0, false}, ShortcutCase{"KeyW", kShift, false},
                                         ShortcutCase{"KeyC", kCtrl, false}, ShortcutCase{"KeyA", kCtrl, false},
                                         ShortcutCase{"KeyW", kCtrl | kAlt, false},  // AltGr
                                         ShortcutCase{"Escape", 0, false}, ShortcutCase{"Space", 0, false},
                                         ShortcutCase{"Enter", 0, false}, ShortcutCase{"F2", 0, false},
                                         ShortcutCase{"ArrowLeft", 0, false}, ShortcutCase{"ArrowUp", kAlt, false},
                                         ShortcutCase{"Tab", 0, false}, ShortcutCase{"ControlLeft", kCtrl, false},
                                         ShortcutCase{"MetaLeft", kMeta, false},
                                         // the page's own hot keys
                                         ShortcutCase{"F11", 0, false}, ShortcutCase{"Enter", kAlt, false},
                                         ShortcutCase{"F5", kCtrl, false}, ShortcutCase{"F6", kCtrl, false}));

TEST(PageKeys, AShortcutsReleaseAndRepeatsGoWhereItsPressWent) {
  PageKeys keys;
  // Ctrl is the program's; R with it the browser's, even when Ctrl goes up first.
  const PageKey ctrl = keys.Route("ControlLeft", true, false, kCtrl, true);
  ASSERT_TRUE(ctrl.key);
  EXPECT_FALSE(keys.Route("KeyR", true, false, kCtrl, true).key);
  EXPECT_FALSE(keys.Route("KeyR", true, true, kCtrl, true).key);
  const PageKey ctrl_up = keys.Route("ControlLeft", false, false, 0, true);
  ASSERT_TRUE(ctrl_up.key);
  EXPECT_FALSE(ctrl_up.key->pressed);
  const PageKey r_up = keys.Route("KeyR", false, false, 0, true);
  EXPECT_FALSE(r_up.key || r_up.taken);
  // Pressed again alone, R is the program's: press and release.
  const PageKey r = keys.Route("KeyR", true, false, 0, true);
  ASSERT_TRUE(r.key);
  EXPECT_TRUE(r.key->pressed);
  const PageKey r_again_up = keys.Route("KeyR", false, false, 0, true);
  ASSERT_TRUE(r_again_up.key);
  EXPECT_FALSE(r_again_up.key->pressed);
  // A shortcut whose release went elsewhere (Ctrl+T opened a tab) does not
  // keep the key from the program the next time.
  EXPECT_FALSE(keys.Route("KeyT", true, false, kCtrl, true).key);
  const PageKey t = keys.Route("KeyT", true, false, 0, true);
  ASSERT_TRUE(t.key);
  EXPECT_TRUE(t.key->pressed);
  // A key the program has, held on while the lock ends, repeats and is
  // released to the program.
  ASSERT_TRUE(keys.Route("F5", true, false, 0, false).key);
  const PageKey repeat = keys.Route("F5", true, true, 0, true);
  ASSERT_TRUE(repeat.key);
  const PageKey f5_up = keys.Route("F5", false, false, 0, true);
  ASSERT_TRUE(f5_up.key);
  EXPECT_FALSE(f5_up.key->pressed);
}

}  // namespace
}  // namespace pc::web

/*
 * Checks the way from key names and characters to key events, and from events to scan bytes. Names
 * are tested first one at a time, then in comma-separated lists with bad entries. The character
 * test goes through every printable ASCII code and back again.
 */
#include "platform/pc/keys.h"

#include <gtest/gtest.h>

namespace pc {
namespace {

using Events = std::vector<KeyEvent>;

TEST(KeyList, NamedKeysArePressedAndReleased) {
  struct Case {
    const char* name;
    PcKey key;
  };
  for (const Case& c :
       {Case{"Enter", {0x1C}},      Case{"Esc", {0x01}},         Case{"Space", {0x39}},      Case{"Tab", {0x0F}},
        Case{"Backspace", {0x0E}},  Case{"Comma", {0x33}},       Case{"F1", {0x3B}},         Case{"F10", {0x44}},
        Case{"F11", {0x57}},        Case{"F12", {0x58}},         Case{"Up", {0x48, true}},   Case{"Down", {0x50, true}},
        Case{"Left", {0x4B, true}}, Case{"Right", {0x4D, true}}, Case{"Home", {0x47, true}}, Case{"End", {0x4F, true}},
        Case{"PgUp", {0x49, true}}, Case{"PgDn", {0x51, true}},  Case{"Ins", {0x52, true}},  Case{"Del", {0x53, true}},
        Case{"a", {0x1E}},          Case{"1", {0x02}},           Case{"/", {0x35}}}) {
    EXPECT_EQ(EventsForKeyName(c.name), (Events{{c.key, true}, {c.key, false}})) << c.name;
  }
}

TEST(KeyList, ShiftedCharactersHoldShift) {
  EXPECT_EQ(EventsForKeyName("A"),
            (Events{{keys::kLeftShift, true}, {PcKey{0x1E}, true}, {PcKey{0x1E}, false}, {keys::kLeftShift, false}}));
  // Event 0 is the press of Shift, so the key itself is at index 1.
  EXPECT_EQ(EventsForKeyName("?")->at(1).key, PcKey{0x35});
}

TEST(KeyList, ParsesAListAndNamesTheBadEntry) {
  auto events = ParseKeyList("a,F1,Enter");
  ASSERT_TRUE(events);
  EXPECT_EQ(events->size(), 6u);
  std::string bad;
  // One bad entry rejects the whole list. Empty entries count as bad, and names are
  // case-sensitive: "Enter" is a key, "enter" is not.
  for (const char* list : {"", "a,,b", "a,", "Foo", "f13", "enter", "ab", " ", "\x7f"}) {
    EXPECT_FALSE(ParseKeyList(list, &bad)) << '"' << list << '"';
  }
  ParseKeyList("a,Bogus,b", &bad);
  EXPECT_EQ(bad, "Bogus");
}

TEST(ScanBytes, ExtendedKeysSendThePrefix) {
  EXPECT_EQ(ScanBytes({keys::kEsc, true}), (std::vector<std::uint8_t>{0x01}));
  EXPECT_EQ(ScanBytes({keys::kEsc, false}), (std::vector<std::uint8_t>{0x81}));
  EXPECT_EQ(ScanBytes({keys::kUp, true}), (std::vector<std::uint8_t>{0xE0, 0x48}));
  // A release sets the top bit of the last byte only: 0x48 becomes 0xC8, and the prefix stays
  // 0xE0.
  EXPECT_EQ(ScanBytes({keys::kUp, false}), (std::vector<std::uint8_t>{0xE0, 0xC8}));
}

TEST(KeyForChar, CoversPrintableAscii) {
  for (int c = 0x20; c < 0x7F; ++c) {
    auto typed = KeyForChar(static_cast<char>(c));
    ASSERT_TRUE(typed) << c;
    // The shift flag decides which lookup must give the character back.
    const std::uint8_t got = typed->shift ? ShiftedChar(typed->key) : UnshiftedChar(typed->key);
    EXPECT_EQ(got, c);
  }
}

}  // namespace
}  // namespace pc

// Terminal bytes to PC keys, and the presses and releases made of them.
#include <gtest/gtest.h>

#include "platform/display/terminal/key_decoder.h"
#include "platform/display/terminal/key_relay.h"
#include "platform/pc/machine.h"

namespace pc::terminal {
namespace {

using Action = TerminalKey::Action;

}  // namespace

void PrintTo(const TerminalKey& k, std::ostream* os) {
  *os << (k.key.extended ? "E0 " : "") << std::hex << int{k.key.make} << " mods " << int{k.modifiers} << " action "
      << static_cast<int>(k.action) << (k.reports_release ? " reported" : "");
}

namespace {

std::vector<TerminalKey> Decode(const std::vector<std::string>& chunks) {
  KeyDecoder d("xterm");
  std::vector<TerminalKey> keys;
  for (const auto& c : chunks) {
    d.Feed(c);
    while (auto k = d.Next()) keys.push_back(*k);
  }
  if (d.Waiting()) d.Flush();
  while (auto k = d.Next()) keys.push_back(*k);
  return keys;
}

TerminalKey Legacy(PcKey key, std::uint8_t mods = 0) { return {key, mods, Action::kPress, false}; }
TerminalKey Kitty(PcKey key, std::uint8_t mods = 0, Action action = Action::kPress) {
  return {key, mods, action, true};
}

constexpr PcKey kA{0x1E}, kB{0x30}, kC{0x2E}, kOne{0x02}, kSlash{0x35};

struct Case {
  std::string bytes;
  std::vector<TerminalKey> keys;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"a", {Legacy(kA)}},
      {"A", {Legacy(kA, kShift)}},
      {"1!", {Legacy(kOne), Legacy(kOne, kShift)}},
      {"/?", {Legacy(kSlash), Legacy(kSlash, kShift)}},
      {" ", {Legacy(keys::kSpace)}},
      {"\r", {Legacy(keys::kEnter)}},
      {"\t", {Legacy(keys::kTab)}},
      {"\x7f", {Legacy(keys::kBackspace)}},
      {"\x03", {Legacy(kC, kCtrl)}},
      {"\x01\x1a", {Legacy(kA, kCtrl), Legacy(PcKey{0x2C}, kCtrl)}},
      {"\x1b", {Legacy(keys::kEsc)}},
      {"\x1b"
       "a",
       {Legacy(kA, kAlt)}},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {Legacy(keys::kUp), Legacy(keys::kDown), Legacy(keys::kRight), Legacy(keys::kLeft)}},
      {"\x1bOA", {Legacy(keys::kUp)}},
      {"\x1b[1;5A", {Legacy(keys::kUp, kCtrl)}},
      {"\x1b[H\x1b[F\x1bOH\x1bOF", {Legacy(keys::kHome), Legacy(keys::kEnd), Legacy(keys::kHome), Legacy(keys::kEnd)}},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
       {Legacy(keys::kIns), Legacy(keys::kDel), Legacy(keys::kPgUp), Legacy(keys::kPgDn)}},
      {"\x1b[1~\x1b[4~", {Legacy(keys::kHome), Legacy(keys::kEnd)}},
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", {Legacy(keys::F(1)), Legacy(keys::F(2)), Legacy(keys::F(3)), Legacy(keys::F(4))}},
      {"\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~",
       {Legacy(keys::F(5)), Legacy(keys::F(6)), Legacy(keys::F(10)), Legacy(keys::kF11), Legacy(keys::kF12)}},
      {"\x1b[1;2P\x1b[1;5P\x1b[24;2~",
       {Legacy(keys::F(1), kShift), Legacy(keys::F(1), kCtrl), Legacy(keys::kF12, kShift)}},
      {"\x1b[Z", {Legacy(keys::kTab, kShift)}},
      {"\xc3\xa9x", {Legacy(PcKey{0x2D})}},  // no PC key types the accented letter
      // The kitty keyboard protocol, with its press, repeat and release.
      {"\x1b[97u\x1b[97;1:3u", {Kitty(kA), Kitty(kA, 0, Action::kRelease)}},
      {"\x1b[27u\x1b[27;1:3u", {Kitty(keys::kEsc), Kitty(keys::kEsc, 0, Action::kRelease)}},
      {"\x1b[97;2u\x1b[99;5:2u", {Kitty(kA, kShift), Kitty(kC, kCtrl, Action::kRepeat)}},
      {"\x1b[13u\x1b[9u\x1b[127u", {Kitty(keys::kEnter), Kitty(keys::kTab), Kitty(keys::kBackspace)}},
      {"\x1b[57441u\x1b[57441;2:3u", {Kitty(keys::kLeftShift), Kitty(keys::kLeftShift, kShift, Action::kRelease)}},
      {"\x1b[1;1:3A\x1b[1;5:1D", {Kitty(keys::kUp, 0, Action::kRelease), Kitty(keys::kLeft, kCtrl)}},
      {"\x1b[15;1:2~\x1b[1;1:3P", {Kitty(keys::F(5), 0, Action::kRepeat), Kitty(keys::F(1), 0, Action::kRelease)}},
      {"\x1b[57400u", {Kitty(kOne)}},
      // Replies about the protocol, and codes without a PC key, give nothing.
      {"\x1b[?11u\x1b[57376u\x1b[200u", {}},
      // Malformed sequences are skipped; an 8-bit CSI begins a sequence
      // (no key) but the same byte inside a character is kept.
      {"\x1b[.D\x9b.D\x90\x8fPa", {Legacy(PcKey{0x19}, kShift), Legacy(kA)}},
      {"\x1b\x9b[.D\x1b\x01",
       {Legacy(keys::kEsc), Legacy(PcKey{0x34}), Legacy(PcKey{0x20}, kShift), Legacy(keys::kEsc), Legacy(kA, kCtrl)}},
      {"\x1b[\xba)B", {Legacy(PcKey{0x0B}, kShift), Legacy(kB, kShift)}},
      {"\xc3\x9b"
       "b",
       {Legacy(kB)}},
      // Replies to the queries at start never become keys: a kitty graphics
      // reply, device attributes, sixel registers, the cell size.
      {"\x1b_Gi=1311;OK\x1b\\a", {Legacy(kA)}},
      {"\x1b[?62;4;22c\x1b[?1;0;256S\x1b[6;20;10tb", {Legacy(kB)}},
      {"\x1b_Gi=1311;ENOTSUPPORTED:no\x1b\\\x1b[?64;1;2c", {}},
      // Alt with "_" is still a key.
      {"\x1b_a", {Legacy(PcKey{0x0C}, kShift | kAlt), Legacy(kA)}},
      {"\x1b_", {Legacy(PcKey{0x0C}, kShift | kAlt)}},
      // Sequences of the shapes no key sends are dropped: a private marker,
      // "~" with no number, more fields than a key has.
      {"\x1b[=Rx\x1b[=1R\x1b[?1;5A\x1b[>Zx\x1b[<0;5;5M", {Legacy(PcKey{0x2D}), Legacy(PcKey{0x2D})}},
      {"\x1b[~x\x1b[;5~\x1b[1;2;3A\x1b[2;5Hx\x1b[2;~\x1b[1;A\x1b[3;5;97~", {Legacy(PcKey{0x2D}), Legacy(PcKey{0x2D})}},
      // The Linux console's F1 to F5; the keypad's middle key has no PC key
      // here; the application keypad types its characters.
      {"\x1b[[A\x1b[[E\x1b[G\x1b[E\x1b[[Zb",
       {Legacy(keys::F(1)), Legacy(keys::F(5)), Legacy(PcKey{0x2C}, kShift), Legacy(kB)}},
      {"\x1bOM\x1bOo\x1bOj\x1bOm\x1bOk\x1bOp",
       {Legacy(keys::kEnter), Legacy(kSlash), Legacy(PcKey{0x09}, kShift), Legacy(PcKey{0x0C}),
        Legacy(PcKey{0x0D}, kShift), Legacy(PcKey{0x0B})}},
      // "Esc O" before a byte no key sends after it: Alt with 'O', then the byte.
      {"\x1bO1\x1bO", {Legacy(PcKey{0x18}, kAlt | kShift), Legacy(kOne), Legacy(PcKey{0x18}, kAlt | kShift)}},
      // Alt with the characters that also open strings (DCS, OSC, APC): the
      // key at once, never a string that swallows what follows.
      {"\x1bPa\x1b]b\x1b_1\x1bO\x01"
       "a",
       {Legacy(PcKey{0x19}, kAlt | kShift), Legacy(kA), Legacy(PcKey{0x1B}, kAlt), Legacy(kB),
        Legacy(PcKey{0x0C}, kAlt | kShift), Legacy(kOne), Legacy(PcKey{0x18}, kAlt | kShift), Legacy(kA, kCtrl),
        Legacy(kA)}},
      {"\x1b[27;5;97~", {Legacy(kA, kCtrl)}},
      // Parameters no key sends (too long, or numbers too big) are skipped.
      {"\x1b[28888888888888888888~b", {Legacy(kB)}},
      {"\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1~b", {Legacy(kB)}},
      // Control strings are dropped whole, up to BEL or ST (as Esc \, as the C1
      // control in UTF-8, or as the raw byte outside a character).
      {"\x1b]11;rgb:0000/0000/0000\x07"
       "a",
       {Legacy(kA)}},
      {"\x1b]0;title\x1b\\\x1bP1$r0m\x1b\\\x1b^private\x1b\\\x1bXstart\x1b\\b", {Legacy(kB)}},
      {"\x1bP1+r6b6375313d\x1b\\\xc2\x9d"
       "0;t\xc2\x9c"
       "a\x1b]0;\xc3\xa9\x9c"
       "b",
       {Legacy(kA), Legacy(kB)}},
      {"\x1b]0;\xe2\x9c\x93\x07"
       "a",
       {Legacy(kA)}},  // 9Ch inside a character is no ST
      // Cut short, by an Esc that starts something else, by a control byte or
      // by the pause, a string was typed: Alt with its first character, then
      // the rest as keys.
      {"\x1b]a\x03", {Legacy(PcKey{0x1B}, kAlt), Legacy(kA), Legacy(kC, kCtrl)}},
      {"\x1bXa\x1b[A", {Legacy(PcKey{0x2D}, kAlt | kShift), Legacy(kA), Legacy(keys::kUp)}},
      // The strings that crashed the last parser: an OSC and a DCS introducer
      // before a three-byte character and two characters, alone and together.
      {"\x1b]\xeb\x9c\x9b+C", {Legacy(PcKey{0x1B}, kAlt), Legacy(PcKey{0x0D}, kShift), Legacy(kC, kShift)}},
      {"\x1bP\xe1\x9c\x9b!A", {Legacy(PcKey{0x19}, kAlt | kShift), Legacy(kOne, kShift), Legacy(kA, kShift)}},
      {"\x1b]\xeb\x9c\x9b+C\x1bP\xe1\x9c\x9b!A",
       {Legacy(PcKey{0x1B}, kAlt), Legacy(PcKey{0x0D}, kShift), Legacy(kC, kShift), Legacy(PcKey{0x19}, kAlt | kShift),
        Legacy(kOne, kShift), Legacy(kA, kShift)}},
      {"\x1b]\xeb\x9c\x9b+C\x07\x1bP\xe1\x9c\x9b!A\x1b\\b", {Legacy(kB)}},
      // The C1 controls as UTF-8 encodes them open sequences as Esc does.
      {"\xc2\x9b"
       "A\xc2\x9b"
       "1;5D\xc2\x8fP\xc2\x8f"
       "a\xc2\x85",
       {Legacy(keys::kUp), Legacy(keys::kLeft, kCtrl), Legacy(keys::F(1)), Legacy(kA)}},
      // A paste: its contents are dropped, keys and sequences in it too.
      {"\x1b[200~a\x1b\r\x03\x1b[A\x1b[201~b", {Legacy(kB)}},
      // Mouse reports (X10 with its three bytes, SGR) and focus events.
      {"\x1b[M !!a\x1b[M\x1b[A\x1b[<0;12;5Mb\x1b[<0;12;5m\x1b[I\x1b[O", {Legacy(kA), Legacy(kB)}},
      // xterm's modifyOtherKeys for control characters, and a modified key of
      // every group: cursor, editing, function, Shift+Tab.
      {"\x1b[27;5;9~\x1b[27;5;13~\x1b[27;3;27~\x1b[27;2;65~\x1b[27;6;97~\x1b[27;5;127~",
       {Legacy(keys::kTab, kCtrl), Legacy(keys::kEnter, kCtrl), Legacy(keys::kEsc, kAlt), Legacy(kA, kShift),
        Legacy(kA, kCtrl | kShift), Legacy(keys::kBackspace, kCtrl)}},
      {"\x1b[1;3A\x1b[2;3~\x1b[5;7~\x1b[1;3P\x1b[15;3~\x1b[24;6~\x1b[1;5Z\x1b[25~\x1b[34~",
       {Legacy(keys::kUp, kAlt), Legacy(keys::kIns, kAlt), Legacy(keys::kPgUp, kAlt | kCtrl), Legacy(keys::F(1), kAlt),
        Legacy(keys::F(5), kAlt), Legacy(keys::kF12, kCtrl | kShift), Legacy(keys::kTab, kCtrl | kShift),
        Legacy(keys::F(1), kShift), Legacy(keys::F(8), kShift)}},
      // The control bytes: Ctrl with a letter or with the character 40h above.
      {std::string("\x00\x08\x0a\x1c\x1e\x1f", 6),
       {Legacy(keys::kSpace, kCtrl), Legacy(PcKey{0x23}, kCtrl), Legacy(PcKey{0x24}, kCtrl), Legacy(PcKey{0x2B}, kCtrl),
        Legacy(PcKey{0x07}, kCtrl | kShift), Legacy(PcKey{0x0C}, kCtrl | kShift)}},
  };
  return cases;
}

TEST(KeyDecoder, SequencesToKeys) {
  for (const auto& c : Cases()) EXPECT_EQ(Decode({c.bytes}), c.keys) << testing::PrintToString(c.bytes);
}

TEST(KeyDecoder, ReadsSplitAnywhereGiveTheSameKeys) {
  for (const auto& c : Cases()) {
    for (std::size_t i = 1; i < c.bytes.size(); ++i) {
      EXPECT_EQ(Decode({c.bytes.substr(0, i), c.bytes.substr(i)}), c.keys)
          << testing::PrintToString(c.bytes) << " split at " << i;
    }
    std::vector<std::string> bytes;
    for (char b : c.bytes) bytes.emplace_back(1, b);
    EXPECT_EQ(Decode(bytes), c.keys) << testing::PrintToString(c.bytes) << " byte by byte";
  }
}

// Every control sequence of two bytes after "Esc [", bare and with
// parameters between them, followed by an 'x'. Nothing crashes, every key is
// a PC key, and the sequences with a private marker first, which no key
// sends, give nothing: the 'x' alone.
TEST(KeyDecoder, EveryTwoByteControlSequenceDecodesToAKeyOrNothing) {
  const TerminalKey x = Legacy(PcKey{0x2D});
  const std::vector<std::string> parameters = {"", "1", "=1", "1;5", "1;1:3", "27;5;97", ";", "0;0;0;0"};
  for (int first = 0; first < 256; ++first) {
    KeyDecoder d("xterm");
    for (int second = 0; second < 256; ++second) {
      for (const auto& p : parameters) {
        const std::string bytes = std::string("\x1b[") + static_cast<char>(first) + p + static_cast<char>(second) + "x";
        d.Feed(bytes);
        d.Flush();
        std::vector<TerminalKey> keys;
        while (auto k = d.Next()) keys.push_back(*k);
        ASSERT_FALSE(d.Waiting()) << testing::PrintToString(bytes);
        for (const auto& k : keys) {
          ASSERT_TRUE(k.key.make > 0 && k.key.make < 0x80 && k.modifiers <= 7) << testing::PrintToString(bytes);
        }
        const bool marker = std::string_view("<=>?").find(static_cast<char>(first)) != std::string_view::npos;
        const bool final_byte = second >= 0x40 && second <= 0x7E;
        if (marker && final_byte) {
          ASSERT_EQ(keys, std::vector<TerminalKey>{x}) << testing::PrintToString(bytes);
        }
      }
    }
  }
}

// What a terminal's description says its keys send, beside the common forms.
TEST(KeyDecoder, EachTerminalsOwnSequences) {
  struct TermCase {
    const char* term;
    std::string bytes;
    std::vector<TerminalKey> keys;
  };
  const TermCase cases[] = {
      {"xterm", "\x08\x7f", {Legacy(PcKey{0x23}, kCtrl), Legacy(keys::kBackspace)}},
      {"vt220", "\x08\x7f", {Legacy(keys::kBackspace), Legacy(keys::kBackspace)}},  // its Backspace sends 08h
      {"rxvt",
       "\x1b[7$\x1b[7~\x1b[8$x",
       {Legacy(keys::kHome, kShift), Legacy(keys::kHome), Legacy(keys::kEnd, kShift), Legacy(PcKey{0x2D})}},
      {"xterm", "\x1b[7$~b", {Legacy(kB)}},  // no key of its sends that: a sequence with an intermediate byte
      {"linux", "\x1b[[A\x1b[[E\x1b[25~", {Legacy(keys::F(1)), Legacy(keys::F(5)), Legacy(keys::F(1), kShift)}},
      {"no-such-terminal", "\x1b[A\x1bOP\x08", {Legacy(keys::kUp), Legacy(keys::F(1)), Legacy(PcKey{0x23}, kCtrl)}},
  };
  for (const auto& c : cases) {
    KeyDecoder d(c.term);
    d.Feed(c.bytes);
    d.Flush();
    std::vector<TerminalKey> keys;
    while (auto k = d.Next()) keys.push_back(*k);
    EXPECT_EQ(keys, c.keys) << c.term << " " << testing::PrintToString(c.bytes);
  }
}

// A sequence longer than anything held is skipped to its end without being
// kept: it never comes back as typed keys, however it is split, and the keys
// after it are read.
TEST(KeyDecoder, OverlongSequencesAreSkippedToTheirEnd) {
  struct LongCase {
    const char* what;
    std::string opening, filler, end;
    bool ended;  // the end given ends it; else the pause does
  };
  const LongCase cases[] = {
      {"an OSC ended by BEL", "\x1b]0;", "x", "\x07", true},
      {"a DCS ended by ST", "\x1bPq", "#0;2;0;0;0\xe2\x9c\x93", "\x1b\\", true},
      {"an APC ended by the pause", "\x1b_G", "AAAA", "", false},
      {"a control sequence", "\x1b[", "1;", "~", true},
      {"a control sequence ended by the pause", "\x1b[", "1;", "", false},
      {"a paste ended by the pause", "\x1b[200~", "a\x1b\r", "", false},
  };
  for (const auto& c : cases) {
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{1000}}) {
      std::string bytes = c.opening;
      while (bytes.size() < 3 * KeyDecoder::kLongestHeld) bytes += c.filler;
      bytes += c.end;
      KeyDecoder d("xterm");
      for (std::size_t i = 0; i < bytes.size(); i += chunk) d.Feed(std::string_view(bytes).substr(i, chunk));
      EXPECT_EQ(d.Waiting(), !c.ended) << c.what;
      if (!c.ended) d.Flush();
      d.Feed("b");
      std::vector<TerminalKey> keys;
      while (auto k = d.Next()) keys.push_back(*k);
      EXPECT_EQ(keys, std::vector<TerminalKey>{Legacy(kB)}) << c.what << " in pieces of " << chunk;
    }
  }
}

TEST(KeyDecoder, ALoneEscIsHeldUntilFlushed) {
  KeyDecoder d("xterm");
  d.Feed("\x1b");
  EXPECT_FALSE(d.Next());
  EXPECT_TRUE(d.Waiting());
  d.Feed("[");
  EXPECT_FALSE(d.Next());
  d.Feed("A");
  EXPECT_EQ(d.Next(), Legacy(keys::kUp));
  EXPECT_FALSE(d.Waiting());
  d.Feed("x\x1b");
  EXPECT_EQ(d.Next(), Legacy(PcKey{0x2D}));
  EXPECT_FALSE(d.Next());
  d.Flush();
  EXPECT_EQ(d.Next(), Legacy(keys::kEsc));
  EXPECT_FALSE(d.Waiting());
  // An unknown terminal name still decodes the common sequences.
  KeyDecoder unknown("no-such-terminal");
  unknown.Feed("\x1b[A");
  EXPECT_EQ(unknown.Next(), Legacy(keys::kUp));
}

// What is held waits for more: briefly after an Esc that may be the Esc key,
// long after a control sequence begun, which is the terminal's (its reply may
// come in pieces well apart).
TEST(KeyDecoder, ABegunReplyIsHeldLongerThanAnEsc) {
  using std::chrono::milliseconds;
  struct WaitCase {
    std::string held;
    milliseconds wait;
  };
  const WaitCase cases[] = {
      {"\x1b", milliseconds(50)},       {"\x1b[", milliseconds(1000)},     {"\x1bO", milliseconds(50)},
      {"\x1b[?", milliseconds(1000)},   {"\x1b[?62;", milliseconds(1000)}, {"\x1b[6;20", milliseconds(1000)},
      {"\x1b[>1;", milliseconds(1000)}, {"\x9b?62;", milliseconds(1000)},  {"\xc2\x9b?62", milliseconds(1000)},
      {"\x9b", milliseconds(1000)},     {"\x1b[[", milliseconds(50)},      {"\x1b[1\x1b", milliseconds(50)},
      {"\xe2\x82", milliseconds(50)},
  };
  for (const auto& c : cases) {
    KeyDecoder d("xterm");
    d.Feed(c.held);
    EXPECT_TRUE(d.Waiting()) << testing::PrintToString(c.held);
    EXPECT_EQ(d.Wait(), c.wait) << testing::PrintToString(c.held);
  }
}

// Replies in 8-bit controls (CSI as the byte 9Bh) give no keys; the same byte
// inside a UTF-8 character is no control, and what follows is typed.
TEST(KeyDecoder, EightBitRepliesGiveNoKeys) {
  const TerminalKey x = Legacy(PcKey{0x2D});
  const Case cases[] = {
      {"\x9b?62;4cx", {x}},
      {"\x9b?1;0;256Sx", {x}},
      {"\x9b"
       "6;20;10tx",
       {x}},
      {"\xc3\x9b?x", {Legacy(kSlash, kShift), x}},  // U+00DB then "?x"
      {"\xe2\x9b\x84x", {x}},                       // U+26C4
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decode({c.bytes}), c.keys) << testing::PrintToString(c.bytes);
    std::vector<std::string> bytes;
    for (char b : c.bytes) bytes.emplace_back(1, b);
    EXPECT_EQ(Decode(bytes), c.keys) << testing::PrintToString(c.bytes) << " byte by byte";
  }
}

// A flood of typing fed at once keeps at most 16384 keys waiting, the first
// ones; the keys after the flood was taken are read as ever.
TEST(KeyDecoder, AFloodKeepsTheFirstKeysOnly) {
  for (const std::size_t flood : {std::size_t{16383}, std::size_t{16384}, std::size_t{100000}}) {
    KeyDecoder d("xterm");
    d.Feed(std::string(flood, 'a') + "b");
    std::size_t count = 0;
    bool b = false;
    while (auto k = d.Next()) {
      ++count;
      b = *k == Legacy(kB);
    }
    const bool room = flood < 16384;
    EXPECT_EQ(count, room ? flood + 1 : 16384u) << flood;
    EXPECT_EQ(b, room) << flood;
    d.Feed("b");
    EXPECT_EQ(d.Next(), Legacy(kB));
  }
}

// Focus reports give no key, and the last one read is there to take once,
// also when it came split; a sequence that only looks like one (a
// parameter, Alt with '[' and 'I' typed) is none.
TEST(KeyDecoder, FocusReportsAreTakenOnceTheLastOneWins) {
  struct Case {
    std::vector<std::string> chunks;
    std::optional<bool> focus;
    std::vector<TerminalKey> keys;
  };
  const Case cases[] = {
      {{"\x1b[O"}, false, {}},
      {{"\x1b[I"}, true, {}},
      {{"a\x1b[Ob\x1b[I"}, true, {Legacy(kA), Legacy(kB)}},
      {{"\x1b[I\x1b[O"}, false, {}},
      {{"\x1b", "[", "O"}, false, {}},
      {{"\x1b[1O\x1b[2I"}, std::nullopt, {}},
      {{"a"}, std::nullopt, {Legacy(kA)}},
  };
  for (const Case& c : cases) {
    KeyDecoder d("xterm");
    std::vector<TerminalKey> keys;
    for (const auto& chunk : c.chunks) {
      d.Feed(chunk);
      while (auto k = d.Next()) keys.push_back(*k);
    }
    EXPECT_EQ(keys, c.keys) << testing::PrintToString(c.chunks);
    EXPECT_EQ(d.TakeFocus(), c.focus) << testing::PrintToString(c.chunks);
    EXPECT_EQ(d.TakeFocus(), std::nullopt) << "taken twice";
  }
}

// --- KeyRelay ---------------------------------------------------------------

using Clock = KeyRelay::Clock;
const Clock::time_point t0{};

std::vector<KeyEvent> Events(std::initializer_list<std::pair<PcKey, bool>> list) {
  std::vector<KeyEvent> v;
  for (auto [k, down] : list) v.push_back({k, down});
  return v;
}

TEST(KeyRelay, ReleasesComeWithTheNextKeyOrWhenTheRepeatStops) {
  KeyRelay relay;
  std::vector<KeyEvent> out;
  relay.Key(Legacy(keys::kEsc), t0, &out);
  EXPECT_EQ(out, Events({{keys::kEsc, true}}));
  out.clear();
  relay.Tick(t0 + KeyRelay::kFirstRepeat - std::chrono::milliseconds(1), &out);
  EXPECT_TRUE(out.empty());
  relay.Tick(t0 + KeyRelay::kFirstRepeat, &out);
  EXPECT_EQ(out, Events({{keys::kEsc, false}}));
  EXPECT_FALSE(relay.Deadline());

  // A shifted letter, repeated, then another key.
  out.clear();
  relay.Key(Legacy(kA, kShift), t0, &out);
  relay.Key(Legacy(kA, kShift), t0 + std::chrono::milliseconds(500), &out);
  EXPECT_EQ(relay.Deadline(), t0 + std::chrono::milliseconds(500) + KeyRelay::kRepeatGap);
  relay.Key(Legacy(kB), t0 + std::chrono::milliseconds(530), &out);
  EXPECT_EQ(
      out,
      Events({{keys::kLeftShift, true}, {kA, true}, {kA, true}, {kA, false}, {keys::kLeftShift, false}, {kB, true}}));
  out.clear();
  relay.ReleaseAll(&out);
  EXPECT_EQ(out, Events({{kB, false}}));
}

TEST(KeyRelay, ReportedReleasesAreUsedAsTheyCome) {
  KeyRelay relay;
  std::vector<KeyEvent> out;
  relay.Key(Kitty(kC, kCtrl), t0, &out);
  EXPECT_FALSE(relay.Deadline());
  relay.Key(Kitty(kC, kCtrl, Action::kRepeat), t0 + std::chrono::seconds(2), &out);
  relay.Key(Kitty(kC, kCtrl, Action::kRelease), t0 + std::chrono::seconds(3), &out);
  EXPECT_EQ(out, Events({{keys::kLeftCtrl, true}, {kC, true}, {kC, true}, {kC, false}, {keys::kLeftCtrl, false}}));

  // The terminal reports the modifier keys too: they are not made up again.
  out.clear();
  relay.Key(Kitty(keys::kLeftShift), t0, &out);
  relay.Key(Kitty(kA, kShift), t0, &out);
  relay.Key(Kitty(kA, kShift, Action::kRelease), t0, &out);
  relay.Key(Kitty(keys::kLeftShift, kShift, Action::kRelease), t0, &out);
  EXPECT_EQ(out, Events({{keys::kLeftShift, true}, {kA, true}, {kA, false}, {keys::kLeftShift, false}}));

  // A key pressed in the old form and let go in the new.
  out.clear();
  relay.Key(Legacy(keys::kUp), t0, &out);
  relay.Key(Kitty(keys::kUp, 0, Action::kRelease), t0, &out);
  EXPECT_EQ(out, Events({{keys::kUp, true}, {keys::kUp, false}}));
  EXPECT_FALSE(relay.Deadline());
}

TEST(KeyRelay, ATapOfEscStaysOnThePortForTheNextFrames) {
  Machine m;
  KeyRelay relay;
  std::vector<KeyEvent> out;
  relay.Key(Legacy(keys::kEsc), t0, &out);
  for (const auto& e : out) m.Key(e);
  // Frames at 70 a second look at the port many times before the release.
  for (int frame = 0; frame * 14 < 700; ++frame) {
    out.clear();
    relay.Tick(t0 + std::chrono::milliseconds(frame * 14), &out);
    for (const auto& e : out) m.Key(e);
    ASSERT_EQ(m.PortIn(kPortKeyboardData), 0x01) << frame;
  }
  out.clear();
  relay.Tick(t0 + std::chrono::seconds(1), &out);
  for (const auto& e : out) m.Key(e);
  EXPECT_EQ(m.PortIn(kPortKeyboardData), 0x81);

  // 'A' through the emulated BIOS: its character and scan code.
  out.clear();
  relay.Key(Legacy(kA, kShift), t0, &out);
  relay.Key(Legacy(kC, kCtrl), t0, &out);
  relay.ReleaseAll(&out);
  for (const auto& e : out) m.Key(e);
  EXPECT_EQ(m.TakeKey(), 0x1B);  // the Esc
  EXPECT_EQ(m.TakeKey(), 'A');
  EXPECT_EQ(m.TakeKey(), 0x03);
  EXPECT_FALSE(m.KeyAvailable());
}

}  // namespace
}  // namespace pc::terminal

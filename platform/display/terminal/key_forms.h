// The keys of a terminal's sequences: the characters, control bytes, numbers
// and letters that the sequences of the VT220, xterm, the Linux console and
// the kitty keyboard protocol carry, as PC keys; and the shapes of the
// parameters that a key's sequence can have.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/display/terminal/key_decoder.h"
#include "platform/pc/keys.h"

namespace pc::terminal::key_forms {

// A character, as the key that types it (with Shift where it needs it).
std::optional<TerminalKey> ForCharacter(long codepoint, std::uint8_t modifiers);

// The key of a character code as a terminal sends it alone (a control byte
// is Ctrl with the character 40h above it) or in xterm's "27;mods;code~".
std::optional<TerminalKey> ForCode(long code, std::uint8_t modifiers);

// The modifiers of a key's "1;m" field: m - 1, of which Shift, Alt and Ctrl
// are kept (0 reads as all of them, as m - 1 wraps).
std::uint8_t LegacyModifiers(long m);

// The function keys as terminals number them past 12: with Shift from 13,
// with Ctrl from 25, with both from 37, with Alt from 49, with Alt and Shift
// from 61.
std::optional<TerminalKey> FunctionKey(long n);

// "CSI number ~" in the form of the VT220 and xterm.
std::optional<TerminalKey> LegacyTilde(long n);

// Keys of the kitty protocol's "CSI number ~" form, and its own numbers for
// keys without a character.
std::optional<PcKey> ForTilde(long n);

// The cursor and F1-F4 keys by the final letter of their sequence.
std::optional<PcKey> ForLetter(char final_byte);

// The key after "Esc O": a cursor or F1-F4 key, or a key of the keypad in
// application mode, which types its character. The middle key of the keypad
// (E) is read but has no PC key here.
bool IsKeyAfterSs3(char c);
std::optional<TerminalKey> Ss3Key(char c);

// A key by its code in the kitty keyboard protocol.
std::optional<TerminalKey> ForKittyCode(long code);

// Splits "a:b;c" into fields of sub-fields; a missing number reads as -1.
std::vector<std::vector<long>> Fields(std::string_view params);

// Parameters as a key sends them: short, with small numbers.
bool PlausibleParameters(std::string_view params);

// The numbers of parameters in the shapes a key sends ("n", "n;m", "n;m;c"),
// or nothing for any other shape (a private marker, a sub-field, an empty
// field, a field too many).
std::optional<std::vector<long>> KeyNumbers(std::string_view params);

// A sequence of the kitty keyboard protocol (or a reply about it), rather
// than one of the VT220 and xterm.
bool IsOwnSequence(std::string_view params, char final_byte);

// The second byte of "Esc x" that opens a control string: DCS, SOS, OSC, PM, APC.
bool OpensString(char c);
// The same as C1 controls (the second byte of their UTF-8 form).
bool OpensStringC1(unsigned char c);

}  // namespace pc::terminal::key_forms

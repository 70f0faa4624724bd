// The key sequences of a terminal description: those of its keys that are PC
// keys, read once for each terminal and shared by its decoders.
#pragma once

#include <map>
#include <memory>
#include <span>
#include <string>

#include "platform/display/terminal/key_decoder.h"

namespace pc::terminal {

struct TerminfoKeys {
  std::map<std::string, TerminalKey, std::less<>> sequences;  // each beginning with Esc
  char backspace = 0;                                         // the byte Backspace sends, when it is one control byte
};

// The sequences of the description of `term` that are PC keys; none for a
// null, empty or unknown terminal.
std::shared_ptr<const TerminfoKeys> LoadTerminfo(const char* term);

// key_decoder_terminfo.cpp: the capabilities among `names` that the
// description of `term` has, by name.
std::map<std::string, std::string> ReadTerminfoStrings(const char* term, std::span<const char* const> names);

}  // namespace pc::terminal

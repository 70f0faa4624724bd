// The program that a run shows: what the host, its displays and its
// messages call it.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/numbers.h"

namespace pc {

struct ProgramInfo {
  std::string_view name;      // "plasma-fixed"
  std::string_view summary;   // one line for --help
  bool stops_on_esc = false;  // only Esc on the keyboard port stops it
  // The frame function's vector form, called once at start: `line` for
  // --verbose, `note` (said in any case) on a requested form it cannot use.
  void (*frame_form)(std::string* line, std::string* note) = nullptr;
  // The program's numbers, which its frames read (--set, --numbers).
  Numbers* numbers = nullptr;
};

}  // namespace pc

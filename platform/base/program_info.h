// The program that a run shows: what the host, its displays and its
// messages call it.
#pragma once

#include <string_view>

namespace pc {

struct ProgramInfo {
  std::string_view name;     // "plasma-fixed"
  std::string_view summary;  // one line for --help
  bool stops_on_esc = false;  // only Esc on the keyboard port stops it
};

}  // namespace pc

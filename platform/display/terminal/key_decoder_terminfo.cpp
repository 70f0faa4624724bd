// The string capabilities of a terminal description, read through ncurses.
// Kept apart from the decoder: <term.h> defines a macro for every
// capability's long name.
#include <curses.h>
#include <term.h>

#include <map>
#include <mutex>
#include <span>
#include <string>

namespace pc::terminal {

std::map<std::string, std::string> ReadTerminfoStrings(const char* term, std::span<const char* const> names) {
  std::map<std::string, std::string> found;
  if (!term || !*term) return found;
  // ncurses keeps the description it reads as its current terminal: the one
  // that was current is put back, and this one freed.
  static std::mutex mutex;
  const std::lock_guard lock(mutex);
  TERMINAL* const before = cur_term;
  int error = 0;
  if (setupterm(term, -1, &error) != OK) {
    set_curterm(before);
    return found;
  }
  TERMINAL* const read = cur_term;
  for (const char* name : names) {
    const char* value = tigetstr(name);
    // tigetstr says "not a string capability" with (char*)-1.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    if (value && value != reinterpret_cast<const char*>(-1)) found.emplace(name, value);
  }
  set_curterm(before);
  del_curterm(read);
  return found;
}

}  // namespace pc::terminal

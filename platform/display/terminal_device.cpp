/*
 * Finds the descriptors to read keys from and draw on, and works out whether console lines sent to
 * a redirected standard output come back to the same screen. FindTerminal takes standard input and
 * output where they are terminals and fills the gaps from the controlling terminal, marking what
 * it opened so that Close releases just that. When output is redirected, it asks
 * PipeReaderWritesToTerminal, which walks /proc for another process that has the terminal as its
 * output or error and reads the pipe. Terminals are compared by device number, pipes by inode and
 * device.
 */
#include "platform/display/terminal_device.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

namespace pc {
namespace {

bool IsNumber(std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos; }

// The access mode of a process's open file, from its fdinfo.
std::optional<int> AccessMode(const std::string& fdinfo) {
  std::ifstream in(fdinfo);
  std::string key;
  while (in >> key) {
    if (key == "flags:") {
      // The kernel prints the flags in octal: 0100001 masked with O_ACCMODE leaves 1, O_WRONLY.
      std::string octal;
      in >> octal;
      return static_cast<int>(std::strtol(octal.c_str(), nullptr, 8)) & O_ACCMODE;
    }
    // Skips the rest of the line, so that the next word read is a key again and not a value.
    std::string rest;
    std::getline(in, rest);
  }
  return std::nullopt;
}

bool OnTerminal(const std::string& path, dev_t terminal) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == terminal;
}

// Whether the process `dir` (/proc/<pid>) has the pipe open for reading.
bool ReadsPipe(const std::string& dir, const struct stat& pipe) {
  DIR* fds = opendir((dir + "/fd").c_str());
  // A process that has ended or belongs to another user may not let its descriptors be listed; it
  // counts as no reader.
  if (!fds) return false;
  bool reads = false;
  while (const dirent* e = readdir(fds)) {
    if (!IsNumber(e->d_name)) continue;
    struct stat st {};
    if (stat((dir + "/fd/" + e->d_name).c_str(), &st) != 0) continue;
    if (!S_ISFIFO(st.st_mode) || st.st_ino != pipe.st_ino || st.st_dev != pipe.st_dev) continue;
    const auto mode = AccessMode(dir + "/fdinfo/" + e->d_name);
    // A descriptor open for both reading and writing counts as a reader too.
    if (mode && *mode != O_WRONLY) {
      reads = true;
      break;
    }
  }
  closedir(fds);
  return reads;
}

// The device number of the terminal open on fd. /dev/tty is a device of
// its own that stands for the controlling terminal: that one's number is in
// the process's stat line.
std::optional<dev_t> TerminalNumber(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return std::nullopt;
  if (st.st_rdev != makedev(5, 0)) return st.st_rdev;
  std::ifstream in("/proc/self/stat");
  std::string line;
  std::getline(in, line);
  // After the command name in parentheses: state, ppid, pgrp, session, tty_nr.
  const auto close = line.rfind(')');
  // The last parenthesis is the one to find, since the command name may itself contain spaces and
  // parentheses.
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 1));
  std::string state;
  long ppid = 0, pgrp = 0, session = 0, tty_nr = 0;
  if (!(fields >> state >> ppid >> pgrp >> session >> tty_nr) || tty_nr == 0) return std::nullopt;
  const auto nr = static_cast<unsigned long>(tty_nr);
  // The minor number is split around the major one: 0x8803 gives major 0x88 (136) and minor 3, and
  // bits 20 and up would supply the minor's higher bits.
  return makedev((nr >> 8) & 0xFFF, (nr & 0xFF) | ((nr >> 12) & 0xFFF00));
}

bool IsPipe(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

constexpr int kReaderLooks = 10;
constexpr auto kReaderLookGap = std::chrono::milliseconds(10);

}  // namespace

void TerminalDevice::Close() noexcept {
  if (owns_in && in >= 0) close(in);
  // Both directions may share one descriptor, which must be closed only once.
  if (owns_out && out >= 0 && !(owns_in && out == in)) close(out);
  in = out = -1;
  owns_in = owns_out = false;
}

bool PipeReaderWritesToTerminal(int pipe_fd, int terminal_fd) {
  struct stat pipe {};
  if (fstat(pipe_fd, &pipe) != 0 || !S_ISFIFO(pipe.st_mode)) return false;
  const auto device = TerminalNumber(terminal_fd);
  if (!device) return false;
  DIR* proc = opendir("/proc");
  if (!proc) return false;
  const std::string self = std::to_string(getpid());
  bool shown = false;
  while (const dirent* e = readdir(proc)) {
    if (!IsNumber(e->d_name) || e->d_name == self) continue;
    const std::string dir = std::string("/proc/") + e->d_name;
    // Checked first, as it costs two stat calls where ReadsPipe goes through the whole descriptor
    // table.
    if (!OnTerminal(dir + "/fd/1", *device) && !OnTerminal(dir + "/fd/2", *device)) continue;
    if (ReadsPipe(dir, pipe)) {
      shown = true;
      break;
    }
  }
  closedir(proc);
  return shown;
}

std::optional<TerminalDevice> FindTerminal(bool foreground_only, std::string* error) {
  TerminalDevice t;
  const bool in_terminal = isatty(STDIN_FILENO), out_terminal = isatty(STDOUT_FILENO);
  int controlling = -1;
  if (!in_terminal || !out_terminal) controlling = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (in_terminal) {
    t.in = STDIN_FILENO;
  } else if (controlling >= 0) {
    t.in = controlling;
    t.owns_in = true;
  }
  if (out_terminal) {
    t.out = STDOUT_FILENO;
  } else if (controlling >= 0) {
    t.out = controlling;
    t.owns_out = true;
  } else if (in_terminal) {
    // No controlling terminal, but standard input is one: draw there.
    const int fd = open("/proc/self/fd/0", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 && isatty(fd)) {
      t.out = fd;
      t.owns_out = true;
    } else if (fd >= 0) {
      close(fd);
    }
  }
  if (controlling >= 0 && !t.owns_in && !t.owns_out) close(controlling);
  if (t.in < 0 || t.out < 0) {
    t.Close();
    *error = "no terminal to show it: standard input and output are not one, and there is no controlling terminal";
    return std::nullopt;
  }
  // tcgetpgrp gives -1 on failure, which matches no process group, so that case is refused as
  // well.
  if (foreground_only && tcgetpgrp(t.in) != getpgrp()) {
    t.Close();
    *error = "the terminal belongs to the job in the foreground";
    return std::nullopt;
  }
  t.console_to_stdout = !out_terminal;
  if (t.console_to_stdout) {
    // The shell may still be starting the reader of a pipe: a few looks.
    for (int look = 0; look < kReaderLooks && !t.reader_shows_console; ++look) {
      if (look > 0) std::this_thread::sleep_for(kReaderLookGap);
      t.reader_shows_console = PipeReaderWritesToTerminal(STDOUT_FILENO, t.out);
      // Anything but a pipe, such as a log file, gets one look and no sleep; a pipe without such a
      // reader costs nine gaps, about 90 ms.
      if (!IsPipe(STDOUT_FILENO)) break;
    }
  }
  return t;
}

}  // namespace pc

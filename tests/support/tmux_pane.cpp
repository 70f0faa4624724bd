/*
 * Drives a program inside a private tmux server, running the tmux command for each action and
 * reading back its text. The first constructor writes a shell script that runs the program and
 * leaves its process id, exit code and terminal settings as files in a fresh folder, which Pid,
 * Code and Settings read. The pane runs at its own pace, so Shows, Code and Pid poll. Wait for
 * Code before comparing settings, as its file appears last.
 */
#include "tests/support/tmux_pane.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "tests/support/run_program.h"
#include "tests/support/spawn.h"

namespace testing_support {

std::string Quote(const std::string& s) {
  std::string q = "'";
  // Nothing can be escaped inside single quotes, so a quote closes them, adds an escaped one and
  // opens them again: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::optional<pid_t> Number(const std::string& text) {
  std::size_t end = 0;
  long v = 0;
  try {
    v = std::stol(text, &end);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // Only line ends may follow the digits: "42\n" gives 42, while "42 7" and "0" give nothing.
  if (v <= 0 || text.find_first_not_of('\n', end) != std::string::npos) return std::nullopt;
  return static_cast<pid_t>(v);
}

bool HaveTmux() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

Pane::Pane(const std::string& env, const std::string& program, const std::string& graphics, const std::string& prelude)
    : dir_(TempDir()), socket_(NewSocket()) {
  const std::string script = dir_ + "/run.sh";
  // The temporary stream closes with this statement, so the script is complete before tmux runs
  // it. In the script, a background command without job control would get /dev/null as its input,
  // so the terminal is passed on through descriptor 3. The code is renamed into place after the
  // settings are saved, so it is seen whole or not at all. The final sleep keeps the pane open for
  // captures.
  std::ofstream(script) << prelude << "stty -g > " << dir_ << "/before\n"
                        << "exec 3<&0\n"
                        << env << " " << program << " --display=terminal " << graphics << " <&3 3<&- &\n"
                        << "echo $! > " << dir_ << "/pid\n"
                        << "wait $!\n"
                        << "echo $? > " << dir_ << "/code.tmp\n"
                        << "stty -g > " << dir_ << "/after\n"
                        << "mv " << dir_ << "/code.tmp " << dir_ << "/code\n"
                        << "exec sleep 600\n";
  Tmux("new-session -d -x 100 -y 40 " + Quote("sh " + script));
}

Pane::Pane(Shell) : dir_(TempDir()), socket_(NewSocket()) {
  // No startup files and a fixed PS1 give the same prompt whatever the user's own shell setup.
  Tmux("new-session -d -x 100 -y 40 " + Quote("env PS1='$ ' bash --norc --noprofile -i"));
}

Pane::~Pane() { Tmux("kill-server"); }

std::string Pane::Tmux(const std::string& args) const {
  // A socket name of its own and an empty configuration keep the user's tmux out of it; error
  // messages come back as part of the text.
  const std::string cmd = "tmux -L " + socket_ + " -f /dev/null " + args + " 2>&1";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    for (std::size_t k; (k = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, k);
    pclose(p);
  }
  return out;
}

std::string Pane::Capture(bool escapes) const { return Tmux(std::string("capture-pane -p") + (escapes ? " -e" : "")); }

// The keys reach the shell unquoted, so "C-c Enter" is two keys, and text with blanks needs Quote
// from the caller.
void Pane::Keys(const std::string& keys) const { Tmux("send-keys " + keys); }

bool Pane::Shows(const std::string& text, bool escapes) const {
  return WaitFor([&] { return Capture(escapes).find(text) != std::string::npos; });
}

std::optional<int> Pane::Code() const {
  if (!WaitFor([&] { return !ReadFile(dir_ + "/code").empty(); })) return std::nullopt;
  return std::stoi(ReadFile(dir_ + "/code"));
}

pid_t Pane::Pid() const {
  std::optional<pid_t> pid;
  // The shell creates the file before it writes the id, so an empty read counts as not yet there
  // and is tried again.
  WaitFor([&] { return (pid = Number(ReadFile(dir_ + "/pid"))).has_value(); });
  return pid.value_or(0);
}

std::string Pane::Settings(const char* which) const { return ReadFile(dir_ + "/" + which); }

std::string Pane::Format(const std::string& f) const { return Tmux("display-message -p " + Quote(f)); }

std::string Pane::NewSocket() {
  static int n = 0;
  // The process id separates test programs running side by side, the counter the panes within one.
  return "plasma-test-" + std::to_string(getpid()) + "-" + std::to_string(n++);
}

pid_t ChildOf(pid_t parent, const std::string& name) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::optional<pid_t> pid = Number(entry.path().filename().string());
    if (!pid) continue;
    // pid (comm) state ppid ...
    const std::string stat = ReadFile(entry.path().string() + "/stat");
    // The name may itself hold blanks and brackets, so it ends at the last ')': in "42 (a) b) S 7"
    // the name is "a) b", the state S and the parent 7.
    const auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size()) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    // The kernel keeps 15 characters of a name, so "a-very-long-program" is compared as
    // "a-very-long-pro". A zombie has ended and does not count as running.
    if (ppid == parent && state != "Z" && stat.substr(open + 1, close - open - 1) == name.substr(0, 15)) return *pid;
  }
  return 0;
}

void ExpectRestored(const Pane& pane) {
  EXPECT_EQ(pane.Settings("after"), pane.Settings("before"));
  // Two missing files would compare equal above, so the saved settings must also hold something.
  EXPECT_FALSE(pane.Settings("before").empty());
  EXPECT_EQ(pane.Format("#{alternate_on} #{cursor_flag}"), "0 1\n");
}

}  // namespace testing_support

/*
 * Finds out which multiplexer stands in between and runs tmux as a child process to learn where
 * the pane is and whether pictures can pass through it. The blocking question and the polled one
 * share the same steps: a spawn with a pipe on tmux's output, a read until the pipe ends, a wait
 * for the exit status, then the parse of one line. Output counts only when the process exited with
 * status 0; a child that was started is also waited for, so that no zombie is left. The parser
 * relies on the field order of the format string, so the two must change together.
 */
#include "platform/display/terminal/multiplexer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/display/terminal/screen_bounds.h"

extern char** environ;

namespace pc::terminal {

// The variables are tried in a fixed order, so TMUX wins when STY is set as well. An empty
// variable counts as unset, and TERM decides only when neither of the others does.
Multiplexer WhichMultiplexer(const char* tmux, const char* sty, const char* term) {
  if (tmux && *tmux) return Multiplexer::kTmux;
  if (sty && *sty) return Multiplexer::kScreen;
  // A string_view must not be built from a null pointer, so an unset TERM becomes the empty
  // string.
  const std::string_view t = term ? term : "";
  if (t.starts_with("screen")) return Multiplexer::kScreen;
  // A tmux TERM without TMUX (over ssh, say): tmux cannot be asked.
  if (t.starts_with("tmux")) return Multiplexer::kOther;
  return Multiplexer::kNone;
}

std::string TmuxPassthrough(std::string_view inner) {
  std::string out;
  AppendTmuxPassthrough(inner, &out);
  return out;
}

// Doubling is what lets tmux tell an escape of the payload from the one that ends the string. The
// four bytes of ESC [0m become 14: seven of opening, five of payload with its ESC twice, two of
// ending.
void AppendTmuxPassthrough(std::string_view inner, std::string* out) {
  *out += "\x1bPtmux;";
  for (char c : inner) {
    if (c == '\x1b') *out += '\x1b';
    *out += c;
  }
  *out += "\x1b\\";
}

// ParseTmuxPane reads these by position: first nine numbers or switches, then the status line, its
// position and two free texts.
const char kTmuxPaneFormat[] =
    "#{pane_top}|#{pane_left}|#{pane_width}|#{pane_height}|#{window_active}|#{session_attached}|"
    "#{window_zoomed_flag}|#{pane_active}|#{allow-passthrough}|#{status}|#{status-position}|#{client_termname}|"
    "#{client_termfeatures}";

std::optional<TmuxPane> ParseTmuxPane(std::string_view line) {
  constexpr std::size_t kFields = 13;
  std::vector<std::string_view> fields;
  // Cuts off the first twelve fields only. The rest of the line becomes the last field as it is,
  // so a bar inside it does no harm, while a line with too few bars is refused.
  while (fields.size() + 1 < kFields) {
    const std::size_t bar = line.find('|');
    if (bar == std::string_view::npos) return std::nullopt;
    fields.push_back(line.substr(0, bar));
    line.remove_prefix(bar + 1);
  }
  fields.push_back(line);
  std::vector<int> numbers;
  for (std::size_t i = 0; i < 9; ++i) {
    const std::string_view f = fields[i];
    if (i == 8 && (f == "on" || f == "all")) {  // allow-passthrough as a word
      numbers.push_back(1);
      continue;
    }
    if (i == 8 && f == "off") {
      numbers.push_back(0);
      continue;
    }
    // Six digits at most, so that stoi can neither throw nor overflow; a sign or a blank is
    // refused too.
    if (f.empty() || f.size() > 6 || f.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    numbers.push_back(std::stoi(std::string(f)));
  }
  // The status line's rows, which stand above the window when it is at the top.
  int status_rows = 0;
  // The option is "on" for a single row or a digit from 2 to 5 for that many; anything else but
  // "off" makes the answer unusable.
  if (fields[9] == "on") status_rows = 1;
  else if (fields[9].size() == 1 && fields[9][0] >= '2' && fields[9][0] <= '5') status_rows = fields[9][0] - '0';
  else if (fields[9] != "off") return std::nullopt;
  if (fields[10] != "top" && fields[10] != "bottom") return std::nullopt;
  TmuxPane p;
  // The pane's top is counted from the window, so the rows of a status line above it are added:
  // pane_top 3 under a two-row status line at the top gives 5. The limits keep absurd sizes out of
  // later arithmetic.
  p.top = std::min(numbers[0] + (fields[10] == "top" ? status_rows : 0), kMostRows);
  p.left = std::min(numbers[1], kMostColumns);
  p.width = std::min(numbers[2], kMostColumns);
  p.height = std::min(numbers[3], kMostRows);
  // A zoom shows the active pane alone, so the others of that window are hidden though the window
  // is current.
  const bool hidden_by_zoom = numbers[6] != 0 && numbers[7] == 0;
  p.visible = numbers[4] != 0 && numbers[5] > 0 && !hidden_by_zoom;
  p.active = p.visible && numbers[7] != 0;
  p.passthrough = numbers[8] != 0;
  p.termname = std::string(fields[11]);
  p.features = std::string(fields[12]);
  return p;
}

namespace {

// Starts tmux with `args`, its output on the pipe *fd (non-blocking, closed
// on exec), its input and errors nowhere. The process id, or -1.
pid_t SpawnTmux(std::vector<std::string> args, int* fd) {
  *fd = -1;
  int fds[2];
  // Close-on-exec keeps both ends out of the child; the copy that adddup2 makes as its standard
  // output is not closed.
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Must come before the pointers are taken: inserting moves the strings that argv points into.
  args.insert(args.begin(), "tmux");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end has to go, or the read end would never report the end of the output.
  close(fds[1]);
  if (!started) {
    close(fds[0]);
    return -1;
  }
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  *fd = fds[0];
  return pid;
}

// Whether the process ended well; it is reaped either way, killed first
// when asked.
bool Reaped(pid_t pid, bool kill_it) {
  if (kill_it) kill(pid, SIGKILL);
  int status = 0;
  // A signal can interrupt the wait, which is then taken up again; giving up here would leave a
  // zombie.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return !kill_it && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The arguments go to tmux without a shell, so the format's # and | need no quoting.
std::vector<std::string> DisplayArgs(const char* pane, std::string_view format) {
  std::vector<std::string> args{"display-message", "-p"};
  if (pane && *pane) args.insert(args.end(), {"-t", pane});
  args.emplace_back(format);
  return args;
}

void TrimLineEnd(std::string* s) {
  while (!s->empty() && (s->back() == '\n' || s->back() == '\r')) s->pop_back();
}

}  // namespace

std::string TmuxDisplay(const char* tmux, const char* pane, std::string_view format,
                        std::chrono::milliseconds timeout) {
  if (!tmux || !*tmux) return "";
  int fd = -1;
  const pid_t pid = SpawnTmux(DisplayArgs(pane, format), &fd);
  if (pid < 0) return "";
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool ended = false;
  while (true) {
    // Rounded up, so that a last fraction of a millisecond still counts as 1 and does not end the
    // wait early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    // A signal (the pane resized as a client attaches) ends the poll early.
    pollfd pfd{fd, POLLIN, 0};
    const int ready = poll(&pfd, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buf[512];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      ended = true;
      break;
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  // When the time ran out, tmux is killed and whatever part of the answer had come is dropped.
  if (!Reaped(pid, !ended)) return "";
  TrimLineEnd(&out);
  return out;
}

std::optional<TmuxPane> AskTmuxPane(std::chrono::milliseconds timeout) {
  return ParseTmuxPane(TmuxDisplay(std::getenv("TMUX"), std::getenv("TMUX_PANE"), kTmuxPaneFormat, timeout));
}

TmuxPaneWatch::~TmuxPaneWatch() { Reap(true); }

// Both members go back to -1, so a second call does nothing, and Poll sees that no question is
// open.
void TmuxPaneWatch::Reap(bool kill_it) {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (pid_ > 0) Reaped(pid_, kill_it);
  pid_ = -1;
}

// One call may both deliver an answer and start the next question. A question without an end is
// given up after ten intervals and two seconds, so after 12 s with an interval of one second.
std::optional<TmuxPane> TmuxPaneWatch::Poll(std::chrono::steady_clock::time_point now) {
  std::optional<TmuxPane> answer;
  if (fd_ >= 0) {
    char buf[512];
    ssize_t n = 0;
    while ((n = read(fd_, buf, sizeof buf)) > 0) answer_.append(buf, static_cast<std::size_t>(n));
    // A read of 0 means tmux closed its output; EAGAIN only means that nothing more is there yet,
    // and what came so far stays in answer_ for the next call.
    const bool ended = n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR);
    if (ended) {
      const pid_t pid = pid_;
      close(fd_);
      fd_ = -1;
      pid_ = -1;
      if (Reaped(pid, false)) {
        TrimLineEnd(&answer_);
        answer = ParseTmuxPane(answer_);
      }
    } else if (now - started_ > 10 * every_ + std::chrono::seconds(2)) {
      Reap(true);  // tmux does not answer: ask anew
    }
  }
  // started_ is set even if the spawn fails, so a missing tmux is tried again once per interval
  // and not on every call.
  if (fd_ < 0 && now - started_ >= every_) {
    answer_.clear();
    started_ = now;
    pid_ = SpawnTmux(DisplayArgs(std::getenv("TMUX_PANE"), kTmuxPaneFormat), &fd_);
  }
  return answer;
}

std::string PixelsHint(Multiplexer which, const std::optional<TmuxPane>& pane, bool outer_sixel, bool outer_kitty) {
  const std::string head = "terminal pixels: ";
  switch (which) {
    case Multiplexer::kNone: return "";
    case Multiplexer::kScreen:
      return head + "none through GNU screen, the mosaic instead; tmux with allow-passthrough on passes sixel";
    case Multiplexer::kOther: return head + "none, as tmux cannot be asked here (TMUX is not set)";
    case Multiplexer::kTmux: break;
  }
  // The order matters: the checks below read through `pane`, and each hint names the first
  // obstacle still in the way.
  if (!pane) return head + "none, as tmux did not tell of the pane";
  if (!pane->passthrough) return head + "for sixel through tmux: tmux set -g allow-passthrough on";
  const std::string outer = "the terminal tmux runs in" + (pane->termname.empty() ? "" : " (" + pane->termname + ")");
  if (!pane->visible) return head + "not asked for, as the pane is not shown (a detached session, another window)";
  if (!pane->active)
    return head + "not asked for, as tmux hands the answers to the active pane only: start in the active pane";
  if (outer_sixel) return "";
  if (outer_kitty) return head + outer + " has kitty graphics, which are not placed through tmux; sixel would be";
  return head + outer + " shows none; a sixel terminal (xterm -ti vt340) around tmux shows them";
}

void TmuxRefreshClient() {
  int fd = -1;
  const pid_t pid = SpawnTmux({"refresh-client"}, &fd);
  if (pid < 0) return;
  // The output is not wanted, only the exit of the process.
  close(fd);
  // Reaped at once: tmux answers a refresh without delay.
  Reaped(pid, false);
}

}  // namespace pc::terminal

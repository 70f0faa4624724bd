// What the outside hands a run before and while it starts: closed standard
// streams, symbolic links that must not be followed, names that pass a look
// but cannot be written, a standard error nobody reads, and a signal before
// the program's own code has run far.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/programs.h"
#include "tests/support/run_program.h"
#include "tests/support/spawn.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::ExitCode;
using testing_support::Launch;
using testing_support::PlasmaFixed;
using testing_support::ReadFile;

// A fresh folder, removed with everything in it at the end.
struct Folder {
  Folder() : path(testing_support::TempDir()) {}
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  std::string operator/(const std::string& name) const { return path + "/" + name; }
  std::string path;
};

struct Ended {
  int status = 0;  // as waitpid() gives it
  bool timed_out = false;
};

// Waits at most `timeout` for `pid`, then kills it.
Ended WaitFor(pid_t pid, std::chrono::milliseconds timeout = 30s) {
  Ended e;
  for (const auto limit = std::chrono::steady_clock::now() + timeout;;) {
    if (waitpid(pid, &e.status, WNOHANG) == pid) return e;
    if (std::chrono::steady_clock::now() > limit) break;
    std::this_thread::sleep_for(5ms);
  }
  e.timed_out = true;
  kill(pid, SIGKILL);
  waitpid(pid, &e.status, 0);
  return e;
}

std::uint32_t Le32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

std::uint32_t Be32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

// Whether the bytes are a whole file of the format its name says: the
// signature, and the outer structure closed to the last byte.
std::string WhyNotValid(const std::string& name, const std::string& b) {
  if (b.find("This program") != std::string::npos || b.find("plasma-fixed:") != std::string::npos) {
    return "console text in the file";
  }
  const std::string ext = fs::path(name).extension().string();
  if (ext == ".gif") {
    if (b.rfind("GIF89a", 0) != 0) return "no GIF signature";
    if (b.back() != '\x3b') return "no GIF trailer";
    return "";
  }
  if (ext == ".webp") {
    if (b.size() < 12 || b.rfind("RIFF", 0) != 0 || b.compare(8, 4, "WEBP") != 0) return "no WebP signature";
    if (Le32(b, 4) + 8 != b.size()) return "the RIFF size is not the file's";
    return "";
  }
  if (ext == ".mp4") {
    // Top-level boxes end to end, with the file type first and the movie
    // header somewhere.
    bool movie = false;
    std::size_t at = 0;
    while (at + 8 <= b.size()) {
      const std::uint32_t size = Be32(b, at);
      if (at == 0 && b.compare(4, 4, "ftyp") != 0) return "no file type box first";
      if (b.compare(at + 4, 4, "moov") == 0) movie = true;
      if (size < 8) return "a box of size " + std::to_string(size);
      at += size;
    }
    if (at != b.size()) return "the boxes do not end at the end of the file";
    return movie ? "" : "no movie box";
  }
  return "unknown format";
}

// --- Closed standard streams ---------------------------------------------

TEST(ClosedStreams, ARecordingStaysAFileOfItsFormat) {
  const std::string program = PlasmaFixed().binary;
  struct Case {
    int closed;        // the descriptor the program starts without
    int exit_code;     // as a failing standard output, or a run that goes on
    bool new_file;     // the recording was made afresh (else the old one stays)
    std::string err;   // what standard error says, when it is open
  };
  const Case cases[] = {
      {1, 1, false,
       "plasma-fixed: cannot write to standard output: Bad file descriptor\n"
       "plasma-fixed: no frame was recorded: 'good.EXT' not written\n"},
      {2, 0, true, ""},
      {0, 0, true, ""},
  };
  for (const char* ext : {".gif", ".webp", ".mp4"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(ext) + " with descriptor " + std::to_string(c.closed) + " closed");
      Folder dir;
      const std::string name = std::string("good") + ext;
      // A valid file there before, from a run with every stream open.
      auto before = testing_support::Run(program, {"--display=none", "--frames", "2", "--record", dir / name});
      ASSERT_EQ(before.exit_code, 0) << before.err;
      const std::string old = ReadFile(dir / name);
      ASSERT_EQ(WhyNotValid(name, old), "");

      Launch launch;
      launch.argv = {program, "--display=none", "--frames", "3", "--record", name};
      launch.dir = dir.path;
      if (c.closed != 2) launch.err_path = dir / "err.txt";
      if (c.closed != 1) launch.out_path = dir / "out.txt";
      launch.close_fds = {c.closed};
      const Ended e = WaitFor(testing_support::Spawn(launch));
      ASSERT_FALSE(e.timed_out);
      EXPECT_EQ(ExitCode(e.status), c.exit_code);
      const std::string now = ReadFile(dir / name);
      EXPECT_EQ(WhyNotValid(name, now), "");
      if (c.new_file) {
        EXPECT_NE(now, old) << "three frames, not two";
      } else {
        EXPECT_EQ(now, old);
      }
      if (c.closed != 2) {
        std::string err = c.err;
        if (const auto at = err.find(".EXT"); at != std::string::npos) err.replace(at, 4, ext);
        EXPECT_EQ(ReadFile(dir / "err.txt"), err);
      }
      // Nothing but the recording and what the streams were sent to.
      std::vector<std::string> names;
      for (const auto& f : fs::directory_iterator(dir.path)) names.push_back(f.path().filename().string());
      std::sort(names.begin(), names.end());
      std::vector<std::string> expected = {name};
      if (c.closed != 2) expected.push_back("err.txt");
      if (c.closed != 1) expected.push_back("out.txt");
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(names, expected);
    }
  }
}

// --- Names refused before the start ----------------------------------------

struct Refused {
  int exit_code = -1;
  std::string out, err;
};

Refused RunRecording(const std::string& dir, const std::string& name, bool new_session = false) {
  Launch launch;
  launch.argv = {PlasmaFixed().binary, "--display=none", "--frames", "3", "--record", name};
  launch.dir = dir;
  launch.out_path = dir + "/../out.txt";
  launch.err_path = dir + "/../err.txt";
  launch.new_session = new_session;
  const Ended e = WaitFor(testing_support::Spawn(launch));
  Refused r;
  r.exit_code = e.timed_out ? -1 : ExitCode(e.status);
  r.out = ReadFile(dir + "/../out.txt");
  r.err = ReadFile(dir + "/../err.txt");
  // Refused, the program has not started.
  if (r.exit_code == 2) {
    EXPECT_EQ(r.out, "");
  }
  return r;
}

std::string LinkText(const std::string& link) {
  std::error_code ec;
  return fs::read_symlink(link, ec).string();
}

TEST(RefusedNames, LinkLoopsAreRefusedAndLeftAsTheyWere) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> links;  // name, where it points
    std::string record;
  };
  const Case cases[] = {
      {{{"l.gif", "l.gif"}}, "l.gif"},
      {{{"a.gif", "b.gif"}, {"b.gif", "a.gif"}}, "a.gif"},
      {{{"a.webp", "b.webp"}, {"b.webp", "c.webp"}, {"c.webp", "a.webp"}}, "b.webp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    Folder outer;
    fs::create_directory(outer / "run");
    const std::string dir = outer / "run";
    for (const auto& [name, to] : c.links) fs::create_symlink(to, dir + "/" + name);
    const Refused r = RunRecording(dir, c.record);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "plasma-fixed: cannot record to '" + c.record + "': Too many levels of symbolic links\n");
    for (const auto& [name, to] : c.links) {
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir + "/" + name))) << name;
      EXPECT_EQ(LinkText(dir + "/" + name), to) << name;
    }
    EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator())),
              c.links.size());
  }
}

// The kernel's rule for links in a sticky folder that everyone may write to:
// followed only when the link is the user's own or the folder owner's.
TEST(RefusedNames, AnotherUsersLinkInASharedFolderIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the links are given to another user with lchown";
  // Owners with no account here: nobody's, as far as this system knows.
  const uid_t stranger = 54321, folder_owner = 54322;
  const uid_t me = geteuid();
  struct Case {
    uid_t folder_uid;
    mode_t folder_mode;
    uid_t link_uid;
    bool refused;
  };
  const Case cases[] = {
      {me, 01777, stranger, true},            // /tmp as it is: another user's link
      {folder_owner, 01777, stranger, true},  // neither the user's nor the folder owner's
      {folder_owner, 01777, folder_owner, false},
      {me, 01777, me, false},
      {me, 00777, stranger, false},  // not sticky
      {me, 01775, stranger, false},  // sticky, but not everyone may write
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("folder of " + std::to_string(c.folder_uid) + " mode " + std::to_string(c.folder_mode) +
                 ", link of " + std::to_string(c.link_uid));
    Folder outer;
    const std::string dir = outer / "shared";
    fs::create_directory(dir);
    ASSERT_EQ(chown(dir.c_str(), c.folder_uid, 0), 0);
    ASSERT_EQ(chmod(dir.c_str(), c.folder_mode), 0);
    {
      std::ofstream(dir + "/mine.gif") << "private";
    }
    ASSERT_EQ(chmod((dir + "/mine.gif").c_str(), 0600), 0);
    fs::create_symlink("mine.gif", dir + "/their.gif");
    ASSERT_EQ(lchown((dir + "/their.gif").c_str(), c.link_uid, 0), 0);

    const Refused r = RunRecording(dir, "their.gif");
    EXPECT_EQ(LinkText(dir + "/their.gif"), "mine.gif");
    if (c.refused) {
      EXPECT_EQ(r.exit_code, 2);
      EXPECT_EQ(r.err,
                "plasma-fixed: cannot record to 'their.gif': Permission denied: 'their.gif' is a symbolic link of "
                "another user in a folder that everyone may write to\n");
      EXPECT_EQ(ReadFile(dir + "/mine.gif"), "private");
    } else {
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(WhyNotValid("mine.gif", ReadFile(dir + "/mine.gif")), "");
    }
  }
}

TEST(RefusedNames, NamesThatCannotBeWrittenAreRefusedBeforeTheStart) {
  // 247 characters and ".gif": with the eight of the new file's name beside
  // it, one more than a name may have.
  const std::string longest = std::string(243, 'n') + ".gif";
  const std::string too_long = std::string(246, 'n') + ".gif";
  struct Case {
    std::string record;
    bool no_terminal;  // run in a session of its own
    int exit_code;
    std::string err;
  };
  const std::vector<Case> cases = {
      {too_long, false, 2,
       "plasma-fixed: cannot record to '" + too_long +
           "': File name too long: the file is written first under a name 8 characters longer, so here it may "
           "have at most 247\n"},
      {longest, false, 0, ""},
      {"tty.gif", true, 2, "plasma-fixed: cannot record to 'tty.gif': No such device or address\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record.size() > 20 ? std::to_string(c.record.size()) + " characters" : c.record);
    Folder outer;
    const std::string dir = outer / "run";
    fs::create_directory(dir);
    fs::create_symlink("/dev/tty", dir + "/tty.gif");
    const Refused r = RunRecording(dir, c.record, c.no_terminal);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir + "/tty.gif")));
    if (c.exit_code == 0) {
      EXPECT_EQ(WhyNotValid(c.record, ReadFile(dir + "/" + c.record)), "");
    }
  }
}

// --- A standard error nobody reads -------------------------------------------

TEST(StalledMessages, AFullStandardErrorNeitherStopsTheRunNorASignal) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  // Full before the program starts: its first message would wait forever.
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  const std::string fill(4096, 'x');
  while (write(fds[1], fill.data(), fill.size()) > 0) {
  }
  fcntl(fds[1], F_SETFL, 0);
  Folder dir;
  Launch launch;
  // Paced and without --frames, so that it says where it records and runs
  // until stopped.
  launch.argv = {PlasmaFixed().binary, "--display=none", "--fps", "70", "--record", "run.gif"};
  launch.dir = dir.path;
  launch.out_path = dir / "out.txt";
  launch.err_fd = fds[1];
  const pid_t pid = testing_support::Spawn(launch);
  close(fds[1]);
  // The frames go on: the recording grows beside its name.
  const auto grown = [&dir] {
    std::uintmax_t size = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir.path, ec)) {
      if (e.path().filename() != "out.txt") size += e.file_size(ec);
    }
    return size >= 4000;
  };
  for (const auto limit = std::chrono::steady_clock::now() + 20s; !grown() && std::chrono::steady_clock::now() < limit;) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(grown()) << "no frame was drawn";
  kill(pid, SIGTERM);
  const Ended e = WaitFor(pid, 5s);
  close(fds[0]);
  ASSERT_FALSE(e.timed_out) << "SIGTERM did not end the run";
  EXPECT_TRUE(WIFEXITED(e.status)) << "ended by the signal itself";
  EXPECT_EQ(ExitCode(e.status), 143);
  EXPECT_EQ(WhyNotValid("run.gif", ReadFile(dir / "run.gif")), "");
}

// --- A signal before the program's own code has run far ---------------------

// strace sends the signal at the first call of a system call that the
// libraries' own start-up makes, before main: the run still ends through the
// host, with the signal's code, as a signal later would.
// This environment, with the leak check of a sanitizer build off: it cannot
// work under ptrace.
std::vector<std::string> EnvironmentUnderStrace() {
  std::vector<std::string> env;
  std::string asan = "ASAN_OPTIONS=detect_leaks=0";
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("ASAN_OPTIONS=", 0) == 0) {
      asan = entry + ":detect_leaks=0";
    } else {
      env.push_back(entry);
    }
  }
  env.push_back(asan);
  return env;
}

TEST(EarlySignals, AreActedOnAsLaterOnes) {
  const std::string strace = "/usr/bin/strace";
  if (access(strace.c_str(), X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  const auto env = EnvironmentUnderStrace();
  struct Case {
    const char* sig;
    int exit_code;
  };
  const Case cases[] = {{"SIGTERM", 143}, {"SIGINT", 130}, {"SIGHUP", 129}};
  // prctl: the capability library asks for its bounding set; sched_getaffinity:
  // the thread libraries count the processors.
  int calls = 0;
  for (const char* call : {"prctl", "sched_getaffinity"}) {
    {
      // Only where the libraries here make the call before main.
      Folder dir;
      Launch look;
      look.argv = {strace, "-qq", "-o", dir / "calls.txt", "-e", std::string("trace=") + call + ",write",
                   PlasmaFixed().binary, "--version"};
      look.out_path = dir / "out.txt";
      look.env = env;
      ASSERT_EQ(ExitCode(WaitFor(testing_support::Spawn(look)).status), 0);
      if (ReadFile(dir / "calls.txt").rfind(call, 0) != 0) continue;
      ++calls;
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.sig) + " at the first " + call);
      Folder dir;
      Launch launch;
      launch.argv = {strace, "-f", "-qq", "-o", "/dev/null", "-e", std::string("trace=") + call, "-e",
                     std::string("inject=") + call + ":signal=" + c.sig + ":when=1", PlasmaFixed().binary,
                     "--display=none", "--frames", "2"};
      launch.out_path = dir / "out.txt";
      launch.err_path = dir / "err.txt";
      launch.env = env;
      const Ended e = WaitFor(testing_support::Spawn(launch));
      ASSERT_FALSE(e.timed_out);
      EXPECT_TRUE(WIFEXITED(e.status)) << "ended by the signal itself, not by the host";
      EXPECT_EQ(ExitCode(e.status), c.exit_code);
      EXPECT_EQ(ReadFile(dir / "out.txt"), "") << "the program went on after the signal";
      EXPECT_EQ(ReadFile(dir / "err.txt"), "");
    }
  }
  if (calls == 0) GTEST_SKIP() << "the libraries here make none of these calls before the program writes";
}

// A program on a terminal of its own (a pty it has as its controlling
// terminal), what it wrote there, and the terminal's settings at its end.
struct OnTerminal {
  int status = 0;
  bool timed_out = false;
  std::string output;
  termios after{};
};

// Runs `argv` on a fresh pty; SIGTERM is sent once the output holds
// `signal_after`, when one is given.
OnTerminal RunOnTerminal(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const std::string& signal_after = "") {
  OnTerminal t;
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = 30;
  size.ws_col = 100;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    ADD_FAILURE() << "no pty";
    return t;
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    close(master);
    if (slave > 2) close(slave);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  bool signalled = signal_after.empty();
  bool ended = false;
  for (const auto limit = std::chrono::steady_clock::now() + 30s;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 10) == 1 && (p.revents & POLLIN)) {
      char buffer[65536];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) t.output.append(buffer, static_cast<std::size_t>(n));
    }
    if (!signalled && t.output.find(signal_after) != std::string::npos) {
      kill(pid, SIGTERM);
      signalled = true;
    }
    if (!ended && waitpid(pid, &t.status, WNOHANG) == pid) ended = true;
    // Ended, and all it wrote read.
    if (ended && (poll(&p, 1, 0) != 1 || !(p.revents & POLLIN))) break;
    if (std::chrono::steady_clock::now() > limit) {
      t.timed_out = true;
      if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &t.status, 0);
      }
      break;
    }
  }
  tcgetattr(slave, &t.after);
  close(slave);
  close(master);
  return t;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// On a terminal, a signal before main leaves it as a signal at the prompt
// does: the run ends through the host, the settings are given back, and what
// was turned on (the alternate screen, the hidden cursor) is turned off.
TEST(EarlySignals, LeaveTheTerminalAsALaterOneDoes) {
  const std::string strace = "/usr/bin/strace";
  if (access(strace.c_str(), X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  std::vector<std::string> env = EnvironmentUnderStrace();
  std::erase_if(env, [](const std::string& e) { return e.rfind("DISPLAY=", 0) == 0 || e.rfind("TERM=", 0) == 0; });
  env.push_back("TERM=xterm-256color");
  const std::vector<std::string> program = {PlasmaFixed().binary, "--display=terminal", "--terminal-graphics=half"};
  struct Case {
    const char* when;
    std::vector<std::string> launcher;
    std::string signal_after;  // sent by the test once the output holds this
  };
  const Case cases[] = {
      {"before main", {strace, "-f", "-qq", "-o", "/dev/null", "-e", "trace=prctl", "-e",
                       "inject=prctl:signal=SIGTERM:when=1"}, ""},
      {"at the prompt", {}, "It will our plasma"},
  };
  std::string early_rest;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    std::vector<std::string> argv = c.launcher;
    argv.insert(argv.end(), program.begin(), program.end());
    const OnTerminal t = RunOnTerminal(argv, env, c.signal_after);
    ASSERT_FALSE(t.timed_out) << t.output;
    EXPECT_TRUE(WIFEXITED(t.status)) << "ended by the signal itself, not by the host";
    EXPECT_EQ(ExitCode(t.status), 143);
    EXPECT_TRUE((t.after.c_lflag & ICANON) && (t.after.c_lflag & ECHO) && (t.after.c_lflag & ISIG) &&
                (t.after.c_oflag & OPOST))
        << "lflag " << std::hex << t.after.c_lflag << " oflag " << t.after.c_oflag;
    EXPECT_EQ(Count(t.output, "\x1b[?1049h"), Count(t.output, "\x1b[?1049l")) << "alternate screen";
    EXPECT_EQ(Count(t.output, "\x1b[>"), Count(t.output, "\x1b[<u")) << "keyboard mode";
    const auto hidden = t.output.rfind("\x1b[?25l");
    EXPECT_TRUE(hidden == std::string::npos || t.output.rfind("\x1b[?25h") > hidden) << "cursor left hidden";
    // Without the lines of introduction the later signal let through, the
    // same sequences.
    std::string rest = t.output;
    for (const auto& line : PlasmaFixed().intro) {
      if (const auto at = rest.find(line + "\r\n"); at != std::string::npos) rest.erase(at, line.size() + 2);
    }
    if (c.signal_after.empty()) {
      EXPECT_EQ(rest, t.output) << "the program went on after the signal";
      early_rest = rest;
    } else {
      EXPECT_EQ(rest, early_rest);
    }
  }
}

}  // namespace

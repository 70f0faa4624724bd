// The terminal backend on a pseudo-terminal that tells sizes no screen has,
// in its replies and its window size: the program draws on in bounded memory
// and acts on a key at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/programs.h"
#include "tests/support/pty_program.h"
#include "tests/support/run_program.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using namespace testing_support;

constexpr char kQueryEnd[] = "\x1b[14t\x1b[c";
constexpr long kMostKilobytes = 100 * 1024;

TEST(PtyBounds, SizesNoScreenHasLeaveTheProgramSmallAndQuick) {
  struct Case {
    const char* what;
    const char* graphics;
    std::string replies;                             // to the questions at start
    int columns, rows, width_pixels, height_pixels;  // the window size set once it draws
  };
  const Case cases[] = {
      {"a cell of a million pixels", "sixel", "\x1b[6;1048576;1048576t\x1b[?62;4c", kColumns, kRows, 0, 0},
      {"a cell of 2000 x 2000 pixels", "sixel", "\x1b[6;2000;2000t\x1b[?62;4c", kColumns, kRows, 0, 0},
      {"a text area of a million pixels", "sixel", "\x1b[4;1048576;1048576t\x1b[?62;4c", kColumns, kRows, 0, 0},
      {"a largest sixel image of a million pixels", "sixel", "\x1b[?2;0;1048576;1048576S\x1b[?62;4c", kColumns, kRows,
       0, 0},
      {"a pty of 65535 x 65535 pixels, sixel", "sixel", "\x1b[?62;4c", kColumns, kRows, 65535, 65535},
      {"a pty of 65535 x 65535 pixels, kitty", "kitty", "\x1b[?62;4c", kColumns, kRows, 65535, 65535},
      {"65535 x 65535 cells of sextants", "sextant", "", 65535, 65535, 0, 0},
      {"65535 x 65535 cells of half blocks", "half", "", 65535, 65535, 0, 0},
      {"65535 x 65535 cells of 65535 x 65535 pixels, sixel", "sixel", "\x1b[?62;4c", 65535, 65535, 65535, 65535},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Program program({}, "xterm-256color", {"--display=terminal", std::string("--terminal-graphics=") + c.graphics});
    ASSERT_TRUE(program.started());
    if (!c.replies.empty()) {
      ASSERT_TRUE(program.ReadUntil(kQueryEnd)) << program.output();
      program.Type(c.replies);
    }
    ASSERT_TRUE(program.ReadUntil(kIntro)) << program.output();
    program.Type("\r");
    ASSERT_TRUE(program.ReadUntil(kFrameEnd)) << "no animation";
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(c.columns);
    ws.ws_row = static_cast<unsigned short>(c.rows);
    ws.ws_xpixel = static_cast<unsigned short>(c.width_pixels);
    ws.ws_ypixel = static_cast<unsigned short>(c.height_pixels);
    ASSERT_EQ(ioctl(program.master(), TIOCSWINSZ, &ws), 0);
    // Frames at the new size.
    for (int frame = 0; frame < 3; ++frame) {
      const std::size_t from = program.output().size();
      ASSERT_TRUE(program.ReadUntil(kFrameEnd, from)) << "no frame " << frame;
    }
    const long peak = PeakKilobytes(program.pid());
    EXPECT_GT(peak, 0);
    if (kMeasuresMemory) {
      EXPECT_LT(peak, kMostKilobytes);
    }
    const auto typed = Clock::now();
    program.Type("x");
    EXPECT_EQ(program.ReadToExit(), 0);
    EXPECT_LT(Clock::now() - typed, 2s);
  }
}

// Replies that come late, in pieces well apart or in 8-bit controls, are no
// keys: the program still waits at its prompt, and a key typed after them is
// the key.
TEST(PtyBounds, RepliesInPiecesOrEightBitAreNoKeys) {
  struct Case {
    const char* what;
    std::vector<std::string> pieces;  // written 120 ms apart
  };
  const Case cases[] = {
      {"device attributes in two", {"\x1b[?62;", "4c"}},
      {"device attributes in three", {"\x1b[", "?62;", "4c"}},
      {"a cell size in two", {"\x1b[6;20;", "10t"}},
      {"colour registers in two", {"\x1b[?1;0;", "256S"}},
      {"device attributes, 8-bit", {"\x9b?62;4c"}},
      {"device attributes, 8-bit, in two", {"\x9b?62;", "4c"}},
      {"a cell size, 8-bit",
       {"\x9b"
        "6;20;10t"}},
  };
  const char kAlternate[] = "\x1b[?1049h";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Program program;
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.ReadUntil(kIntro)) << program.output();
    for (const auto& piece : c.pieces) {
      program.Type(piece);
      std::this_thread::sleep_for(120ms);
    }
    program.ReadUntil(kAlternate, 0, 1s);
    EXPECT_EQ(program.output().find(kAlternate), std::string::npos) << "the reply was taken as a key";
    program.Type("\r");
    ASSERT_TRUE(program.ReadUntil(kFrameEnd)) << "no animation";
    program.Type("x");
    EXPECT_EQ(program.ReadToExit(), 0);
  }
}

// A paste flood: 'a' written as fast as the terminal takes it, for a while,
// to the palette program (whose animation runs on until Esc). It keeps
// drawing, a frame at least every second, its memory does not grow with the
// flood, and Esc after it ends the program.
TEST(PtyBounds, AFloodOfTypingKeepsThePictureAndTheMemory) {
  Program program({}, "xterm-256color", {"--display=terminal", "--terminal-graphics=half"}, PlasmaPalette().binary);
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.ReadUntil(kFrameEnd)) << "no animation";
  const int master = program.master();
  ASSERT_EQ(fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK), 0);
  // The flood from a thread of its own, as fast as the terminal takes it.
  std::atomic<bool> pouring{true};
  std::atomic<std::size_t> poured{0};
  std::thread pour([&] {
    const std::string flood(4096, 'a');
    while (pouring) {
      pollfd out{master, POLLOUT, 0};
      if (poll(&out, 1, 10) <= 0) continue;
      const ssize_t w = write(master, flood.data(), flood.size());
      if (w > 0) poured += static_cast<std::size_t>(w);
    }
  });
  std::string seen;  // the output since the last frame end
  std::size_t frames = 0;
  long settled_kilobytes = 0;
  const auto start = Clock::now();
  auto last_frame = start;
  Clock::duration longest_gap{};
  char buf[65536];
  while (Clock::now() - start < 8s) {
    pollfd pfd{master, POLLIN, 0};
    if (poll(&pfd, 1, 5) > 0) {
      const ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) seen.append(buf, static_cast<std::size_t>(n));
    }
    for (std::size_t at; (at = seen.find(kFrameEnd)) != std::string::npos;) {
      seen.erase(0, at + std::strlen(kFrameEnd));
      ++frames;
      const auto now = Clock::now();
      longest_gap = std::max(longest_gap, now - last_frame);
      last_frame = now;
    }
    if (seen.size() > 64) seen.erase(0, seen.size() - 64);
    if (settled_kilobytes == 0 && Clock::now() - start >= 2s) settled_kilobytes = PeakKilobytes(program.pid());
  }
  pouring = false;
  pour.join();
  longest_gap = std::max(longest_gap, Clock::now() - last_frame);
  const long peak = PeakKilobytes(program.pid());
  EXPECT_GT(poured.load(), std::size_t{1} << 20) << "the flood did not flow";
  EXPECT_GT(frames, 8u);
  EXPECT_LT(longest_gap, 1s);
  EXPECT_GT(settled_kilobytes, 0);
  if (kMeasuresMemory) {
    EXPECT_LT(peak - settled_kilobytes, 16 * 1024) << "grew with the flood";
    EXPECT_LT(peak, kMostKilobytes);
  }
  ASSERT_EQ(fcntl(master, F_SETFL, fcntl(master, F_GETFL) & ~O_NONBLOCK), 0);
  program.Type("\x1b");
  EXPECT_EQ(program.ReadToExit(), 0);
}

// The terminal stops reading while sixel images are drawn, and the program
// is told to end (a signal, or Esc); the terminal reads again after more
// than a frame's wait. What it then gets ends the image cut off with ST,
// closes the synchronised update, leaves the alternate screen and shows the
// cursor, each after the last that began it.
TEST(PtyBounds, AStalledTerminalGetsTheWholeRestore) {
  struct Case {
    const char* what;
    int sig;  // 0: Esc typed
    int exit_code;
  };
  const Case cases[] = {
      {"SIGTERM", SIGTERM, 128 + SIGTERM},
      {"SIGINT", SIGINT, 128 + SIGINT},
      {"SIGHUP", SIGHUP, 128 + SIGHUP},
      {"Esc", 0, 0},
  };
  const auto after_last = [](const std::string& out, const std::string& begin, const std::string& end) {
    const std::size_t began = out.rfind(begin);
    return began != std::string::npos && out.find(end, began) != std::string::npos;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Program program({}, "xterm-256color", {"--display=terminal", "--terminal-graphics=sixel"}, PlasmaPalette().binary);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.ReadUntil(kQueryEnd)) << program.output();
    program.Type("\x1b[?62;4c");
    ASSERT_TRUE(program.ReadUntil(kFrameEnd)) << "no animation";
    ASSERT_TRUE(program.WaitStalled());
    if (c.sig != 0) kill(program.pid(), c.sig);
    else program.Type("\x1b");
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(program.ReadToExit(), c.exit_code);
    const std::string& out = program.output();
    EXPECT_TRUE(after_last(out, "\x1bP", "\x1b\\")) << "an image left open";
    EXPECT_TRUE(after_last(out, "\x1b[?2026h", "\x1b[?2026l")) << "synchronised output left open";
    EXPECT_TRUE(after_last(out, "\x1b[?1049h", "\x1b[?1049l")) << "left on the alternate screen";
    EXPECT_TRUE(after_last(out, "\x1b[?25l", "\x1b[?25h")) << "the cursor left hidden";
  }
}

// A terminal without colours (TERM=xterm-mono) or a user who wants none
// (NO_COLOR): the picture in monochrome, with no colour in its bytes, and -v
// says so and why.
TEST(PtyBounds, NoColoursWantedDrawsInMonochrome) {
  struct Case {
    const char* term;
    const char* no_color;  // null: unset
    const char* graphics;
    const char* line;  // the -v line's end
  };
  const Case cases[] = {
      {"xterm-mono", nullptr, "half",
       "half-block mosaic in monochrome (as asked); colours: TERM=xterm-mono has no colours"},
      {"xterm-256color", "1", "quadrant", "quadrant mosaic in monochrome (as asked); colours: NO_COLOR is set"},
      {"xterm-256color", "1", "auto",
       "quadrant mosaic in monochrome (no colours wanted; common fonts have quadrants but no sextants); colours: "
       "NO_COLOR is set"},
  };
  const std::string kAlternate = "\x1b[?1049h";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " " + c.graphics);
    if (c.no_color) setenv("NO_COLOR", c.no_color, 1);
    Program program({}, c.term, {"--display=terminal", std::string("--terminal-graphics=") + c.graphics, "-v"});
    unsetenv("NO_COLOR");
    ASSERT_TRUE(program.started());
    if (std::string_view(c.graphics) == "auto") {
      ASSERT_TRUE(program.ReadUntil(kQueryEnd)) << program.output();
      program.Type("\x1b_Gi=1311;OK\x1b\\\x1b[?62;4c");
    }
    ASSERT_TRUE(program.ReadUntil(std::string("terminal graphics: ") + c.line)) << program.output();
    ASSERT_TRUE(program.ReadUntil(kIntro)) << program.output();
    program.Type("\r");
    ASSERT_TRUE(program.ReadUntil(kAlternate)) << program.output();
    ASSERT_TRUE(program.ReadUntil(kFrameEnd, program.output().find(kAlternate))) << "no animation";
    const std::size_t first = program.output().find(kFrameEnd, program.output().find(kAlternate));
    ASSERT_TRUE(program.ReadUntil(kFrameEnd, first + 1)) << "no second frame";
    const std::string frames = program.output().substr(program.output().find(kAlternate));
    // Every SGR parameter there: reset, reverse video on or off, nothing else.
    std::size_t reverse = 0;
    for (std::size_t at = frames.find("\x1b["); at != std::string::npos; at = frames.find("\x1b[", at + 2)) {
      std::size_t end = at + 2;
      while (end < frames.size() && frames[end] >= 0x20 && frames[end] <= 0x3F) ++end;
      if (end == frames.size() || frames[end] != 'm') continue;
      const std::string params = frames.substr(at + 2, end - at - 2);
      for (std::size_t from = 0; from <= params.size();) {
        const std::size_t semi = std::min(params.find(';', from), params.size());
        const std::string p = params.substr(from, semi - from);
        EXPECT_TRUE(p.empty() || p == "0" || p == "7" || p == "27") << "SGR " << params;
        if (p == "7") ++reverse;
        from = semi + 1;
      }
    }
    EXPECT_GT(reverse, 0u) << "no reverse video";
    program.Type("x");
    EXPECT_EQ(program.ReadToExit(), 0);
  }
}

}  // namespace

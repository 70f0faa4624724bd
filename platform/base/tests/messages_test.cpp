// Messages on a stream that cannot take them: never a wait, and a count of
// what was lost in the next line that gets through; and messages held while
// a display draws on the terminal they would go to.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/base/messages.h"

namespace pc {
namespace {

std::string Drain(int fd) {
  std::string all;
  char buffer[65536];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) all.append(buffer, static_cast<std::size_t>(n));
  return all;
}

// Fills the pipe to the last byte; the writing end blocks again after.
void Fill(int fd) {
  fcntl(fd, F_SETFL, O_NONBLOCK);
  const std::string block(4096, 'x');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  while (write(fd, "x", 1) > 0) {
  }
  fcntl(fd, F_SETFL, 0);
}

TEST(ReportLine, AFullPipeDropsLinesAndTheNextOneCountsThem) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  // The writing end blocks, as a standard error shared with a shell does;
  // the reading end does not, to drain it.
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  std::FILE* to = fdopen(fds[1], "w");
  ASSERT_NE(to, nullptr);
  const std::uint64_t before = DroppedReportLines();
  struct Step {
    int lines;          // written while the pipe is full
    std::string after;  // what the next line brings once it is drained
  };
  const Step steps[] = {
      {3, "prog: 3 messages were dropped: standard error took no more\nprog: through\n"},
      {1, "prog: 1 message was dropped: standard error took no more\nprog: through\n"},
      {0, "prog: through\n"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.lines);
    Fill(fds[1]);
    const std::size_t filled = Drain(fds[0]).size();
    Fill(fds[1]);
    for (int i = 0; i < s.lines; ++i) ReportLine("prog", {"lost ", std::to_string(i)}, to);
    EXPECT_EQ(DroppedReportLines(), before + static_cast<std::uint64_t>(s.lines));
    EXPECT_EQ(Drain(fds[0]).size(), filled) << "a piece of a dropped line got through";
    ReportLine("prog", "through", to);
    EXPECT_EQ(Drain(fds[0]), s.after);
    EXPECT_EQ(DroppedReportLines(), before);
  }
  std::fclose(to);
  close(fds[0]);
}

// Lines to the terminal that is held wait, in order, until the release,
// which writes them from the left edge; a line to another stream goes at
// once; a line the held room cannot take is counted as dropped.
TEST(ReportLine, LinesToAHeldTerminalWaitForTheRelease) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  fcntl(master, F_SETFL, O_NONBLOCK);
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  termios raw{};
  ASSERT_EQ(tcgetattr(slave, &raw), 0);
  cfmakeraw(&raw);
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
  std::FILE* terminal = fdopen(dup(slave), "w");
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
  std::FILE* pipe = fdopen(fds[1], "w");
  ASSERT_NE(terminal, nullptr);
  ASSERT_NE(pipe, nullptr);
  const std::uint64_t before = DroppedReportLines();

  HoldTerminalLines(slave);
  ReportLine("prog", "first", terminal);
  ReportLine("prog", "to the pipe", pipe);
  ReportLine("prog", {"sec", "ond"}, terminal);
  EXPECT_EQ(Drain(fds[0]), "prog: to the pipe\n");
  EXPECT_EQ(Drain(master), "") << "written over the picture";
  ReleaseTerminalLines();
  EXPECT_EQ(Drain(master), "\rprog: first\r\nprog: second\r\n");
  ReportLine("prog", "after", terminal);
  EXPECT_EQ(Drain(master), "prog: after\r\n");

  // 16 KiB held: four lines of 4000 characters fit, the fifth does not.
  const std::string long_text(4000, 'y');
  HoldTerminalLines(slave);
  for (int i = 0; i < 5; ++i) ReportLine("prog", long_text, terminal);
  EXPECT_EQ(DroppedReportLines(), before + 1);
  std::string expected = "\r";
  for (int i = 0; i < 4; ++i) expected += "prog: " + long_text + "\r\n";
  // More than the terminal holds unread: read while the release writes.
  std::string got;
  std::thread reader([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (got.size() < expected.size() && std::chrono::steady_clock::now() < until) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 100) > 0) got += Drain(master);
    }
  });
  ReleaseTerminalLines();
  reader.join();
  EXPECT_EQ(got, expected);
  ReportLine("prog", "through", terminal);
  EXPECT_EQ(Drain(master), "prog: 1 message was dropped: standard error took no more\r\nprog: through\r\n");
  EXPECT_EQ(DroppedReportLines(), before);

  std::fclose(pipe);
  std::fclose(terminal);
  close(fds[0]);
  close(slave);
  close(master);
}

}  // namespace
}  // namespace pc

// Messages on a stream that cannot take them: never a wait, and a count of
// what was lost in the next line that gets through.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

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

}  // namespace
}  // namespace pc

/*
 * Compares runs of the built programs with the text, exit codes and pictures expected of them.
 * ExpectRun and ExpectNoFrame judge a headless run that the caller has already made, while
 * ExpectFramesUntilTheStopKey makes its own and hands each to ExpectRun with the picture from
 * ScreenAfter. ExpectOptionHandling needs only the program's entry and starts the binary once for
 * each option it tries.
 */
#include "tests/support/program_checks.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace testing_support {

void ExpectRun(const HeadlessShot& shot, const std::vector<std::string>& text, const std::vector<std::uint8_t>& pixels,
               const std::string& what) {
  const RunResult& r = shot.run;
  // A failed assertion leaves only this function; the caller carries on with its next run.
  ASSERT_FALSE(r.timed_out) << what;
  EXPECT_EQ(r.exit_code, 0) << what << ": " << r.err;
  EXPECT_EQ(Lines(r.out), text) << what;
  EXPECT_EQ(r.err, "") << what;
  EXPECT_EQ(shot.pixels(), pixels) << what;
}

void ExpectFramesUntilTheStopKey(const ProgramEntry& program, const std::vector<int>& frame_counts) {
  for (int frames : frame_counts) {
    ExpectRun(RunHeadless(program.binary, {"--frames", std::to_string(frames)}), program.Text(),
              ScreenAfter(program, frames), program.name + " --frames " + std::to_string(frames));
  }
}

void ExpectNoFrame(const HeadlessShot& shot, const std::vector<std::string>& text, const std::string& name,
                   const std::string& what) {
  const RunResult& r = shot.run;
  ASSERT_FALSE(r.timed_out) << what;
  EXPECT_EQ(r.exit_code, 0) << what << ": " << r.err;
  EXPECT_EQ(Lines(r.out), text) << what;
  // The folder between these two parts comes from TempDir(), so only the start and the end are
  // compared. "last.png" must stay the name that RunHeadless uses.
  const std::string start = name + ": no frame was drawn: screenshot '", end = "/last.png' not written\n";
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test.
  EXPECT_EQ(r.err.rfind(start, 0), 0u) << what << ": " << r.err;
  // The size is tested first because the unsigned subtraction would wrap round for a message
  // shorter than the ending.
  EXPECT_TRUE(r.err.size() > end.size() && r.err.compare(r.err.size() - end.size(), end.size(), end) == 0)
      << what << ": " << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what;
  EXPECT_FALSE(shot.png) << what;
}

void ExpectOptionHandling(const ProgramEntry& program) {
  const std::string& name = program.name;
  const auto bad = Run(program.binary, {"--frames", "x"});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, name + ": invalid value 'x' for --frames (expected a whole number of frames) (try --help)\n");
  const auto stray = Run(program.binary, {"extra"});
  EXPECT_EQ(stray.exit_code, 2);
  EXPECT_EQ(stray.out, "");
  EXPECT_EQ(stray.err, name + ": unexpected argument 'extra': the program takes none (try --help)\n");
  const auto help = Run(program.binary, {"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out.rfind("Usage: " + name, 0), 0u);
  EXPECT_EQ(help.err, "");
  EXPECT_NE(help.out.find(program.help_keys), std::string::npos) << help.out;
  // Every line of it fits a terminal of 80 columns, the summary included.
  for (const std::string& line : Lines(help.out)) EXPECT_LE(line.size(), 80u) << line;
  // A program that does not read the key queue must not promise in its help that any key will do.
  if (!program.reads_queue()) {
    EXPECT_EQ(help.out.find("Any key"), std::string::npos);
  }
  // A hint that already points at the help is given once.
  const auto key = Run(program.binary, {"--keys", "Foo"});
  EXPECT_EQ(key.exit_code, 2);
  EXPECT_EQ(key.err, name + ": unknown key 'Foo' in --keys (see --help for the key names)\n");
  const auto version = Run(program.binary, {"--version"});
  EXPECT_EQ(version.exit_code, 0);
  // Only the start is fixed; the version text that follows may change freely.
  EXPECT_EQ(version.out.rfind(name + " (plasma) ", 0), 0u) << version.out;
  EXPECT_EQ(version.out.back(), '\n');
  EXPECT_EQ(version.err, "");
  // This relies on there being no /nonexistent folder, and the expected message ends with the
  // system's wording for that error.
  const auto shot = Run(program.binary, {"--display=none", "--frames=1", "--screenshot=/nonexistent/x.png"});
  EXPECT_EQ(shot.exit_code, 2);
  EXPECT_EQ(shot.out, "");
  EXPECT_EQ(shot.err, name + ": cannot write screenshot '/nonexistent/x.png': No such file or directory\n");
}

}  // namespace testing_support

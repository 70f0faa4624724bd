// A recording still running when the program ends: completed, and said as
// its hot key would say it when that started it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/capture/run_captures.h"
#include "tests/support/run_program.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

// What `file` holds, from the start.
std::string Contents(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
  return text;
}

TEST(RecordingAtTheEnd, AHotKeyRecordingIsCompletedAndReported) {
  if (!FormatBuiltIn(CaptureFormat::kGif)) GTEST_SKIP() << "this build has no GIF support";
  struct Case {
    bool by_hot_key;  // else asked for on the command line
    int frames;
    bool reported;  // "recorded N frames to ..." at the end
    bool written;
  };
  const Case cases[] = {
      {true, 3, true, true},
      {true, 1, true, true},
      {true, 0, false, false},  // nothing recorded: the recorder says so itself
      {false, 3, false, true},
  };
  const fs::path previous = fs::current_path();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.by_hot_key ? "hot key, " : "command line, ") + std::to_string(c.frames) + " frames");
    const std::string dir = testing_support::TempDir();
    // A hot-key recording goes to the current folder, so each case gets its own; the earlier
    // folder is restored before this one is removed.
    fs::current_path(dir);
    std::FILE* messages = std::tmpfile();
    ASSERT_NE(messages, nullptr);
    {
      auto captures = MakeCaptures({"prog", "", 70, CaptureAspect::kExact, false, CaptureFormat::kGif}, messages);
      std::string name = "asked.gif";
      if (c.by_hot_key) {
        captures->ToggleRecording();
        const std::string said = Contents(messages);
        // The hot key picks the name itself, so it is taken from between the first and the last
        // quote of the message.
        name = said.substr(said.find('\'') + 1, said.rfind('\'') - said.find('\'') - 1);
      } else {
        ASSERT_EQ(captures->StartRecording(name, false), RecordingStart::kRecording);
      }
      ASSERT_TRUE(captures->recording());
      // Drops the starting message, so that the later look sees only what follows. Without the
      // rewind the next write would land at the old offset and leave zero bytes before it.
      std::rewind(messages);
      ASSERT_EQ(ftruncate(fileno(messages), 0), 0);
      Machine m;
      m.SetMode(kModeGraphics);
      for (int i = 0; i < c.frames; ++i) {
        // Sets one more pixel each time, so that no two frames are alike.
        m.frame_buffer[static_cast<std::size_t>(i)] = 1;
        captures->FrameComplete(m);
      }
      captures->Finish(m);
      EXPECT_FALSE(captures->recording());
      const std::string said = Contents(messages);
      const std::string line = "prog: recorded " + std::to_string(c.frames) + " frames to '" + name + "'\n";
      EXPECT_EQ(said.find(line) != std::string::npos, c.reported) << said;
      // Looks for a report of whatever count or name, so a case that expects none fails on a
      // differently worded one too.
      EXPECT_EQ(said.find("recorded ") != std::string::npos, c.reported) << said;
      std::string bytes;
      if (std::FILE* f = std::fopen(name.c_str(), "rb")) {
        for (int ch; (ch = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<char>(ch));
        std::fclose(f);
      }
      // A GIF ends with a semicolon byte, so a file cut short fails here; a missing file leaves
      // `bytes` empty and counts as not written.
      EXPECT_EQ(bytes.starts_with("GIF89a") && bytes.ends_with(";"), c.written) << "complete file at '" << name << "'";
    }
    // Closed only now, as the captures were given this stream and lived until the end of the block
    // above.
    std::fclose(messages);
    fs::current_path(previous);
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace pc

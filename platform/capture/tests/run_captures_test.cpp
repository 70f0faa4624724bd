/*
 * Tests captures from the name of a file to its content: the stamped names alone, then the hot
 * keys, the screenshot option and recordings through the object that MakeCaptures returns.
 * CapturesTest gives each test its own current folder and a temporary message stream; reading that
 * stream empties it, so an expected text covers only what was said since the last look. The tests
 * play the part of the program: they set the mode, change the frame buffer, call FrameComplete,
 * then LeavingGraphics or Finish.
 */
#include "platform/capture/run_captures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "tests/support/png_reader.h"
#include "tests/support/run_program.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

// Years count from 1900 and months from 0, so 11 is December; the stamp becomes 20261224-074105.
std::tm Christmas() {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 24;
  t.tm_hour = 7;
  t.tm_min = 41;
  t.tm_sec = 5;
  return t;
}

TEST(StampedName, CountsUpWhileTheNameIsTaken) {
  struct Case {
    std::set<std::string> taken;
    std::string extension;
    std::string name;
  };
  const Case cases[] = {
      {{}, ".png", "plasma-fixed-20261224-074105.png"},
      {{"plasma-fixed-20261224-074105.png"}, ".png", "plasma-fixed-20261224-074105-2.png"},
      {{"plasma-fixed-20261224-074105.png", "plasma-fixed-20261224-074105-2.png"},
       ".png",
       "plasma-fixed-20261224-074105-3.png"},
      // Only a name of the same kind is in the way.
      {{"plasma-fixed-20261224-074105.png"}, ".gif", "plasma-fixed-20261224-074105.gif"},
      {{"plasma-fixed-20261224-074105-2.gif"}, ".gif", "plasma-fixed-20261224-074105.gif"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> asked;
    // Takes the place of the disk and keeps each name asked about. With the plain name and "-2"
    // taken, the questions are plain, "-2", "-3", and the third name is returned.
    const auto exists = [&](const std::string& name) {
      asked.push_back(name);
      return c.taken.count(name) > 0;
    };
    EXPECT_EQ(StampedName("plasma-fixed", Christmas(), c.extension, exists), c.name);
    EXPECT_EQ(asked.back(), c.name);  // the name given was looked at
  }
}

// Runs a test in a directory of its own, as the hot keys write into the
// current one, and collects the messages.
class CapturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    dir_ = testing_support::TempDir();
    fs::current_path(dir_);
    messages_ = std::tmpfile();
  }
  // The folder is left before it is removed. Captures made in a test body are already destroyed
  // here, so none writes to the closed stream.
  void TearDown() override {
    std::fclose(messages_);
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  // Returns what was said since the last call. A second call does not give the same text again, so
  // a test that needs it twice has to keep the result.
  std::string Messages() {
    std::fflush(messages_);
    std::rewind(messages_);
    std::string text;
    for (int c; (c = std::fgetc(messages_)) != EOF;) text.push_back(static_cast<char>(c));
    // Emptied for the next look: the captures keep writing to this file.
    std::rewind(messages_);
    // Shortening alone would keep the old position, and the next message would follow a run of
    // zero bytes; hence the rewind before it.
    EXPECT_EQ(ftruncate(fileno(messages_), 0), 0);
    return text;
  }

  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    // Shortest first: a name, then the same with "-2".
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      // Length goes first because '-' sorts before '.': by text alone, "x-2.png" would come before
      // "x.png".
      return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return names;
  }

  fs::path previous_;
  std::string dir_;
  std::FILE* messages_ = nullptr;
};

TEST_F(CapturesTest, HotKeyScreenshotsAreStamped) {
  auto captures = MakeCaptures({"prog", "", 70}, messages_);
  Machine m;
  m.SetMode(kModeGraphics);
  m.frame_buffer[320 * 7 + 3] = 42;
  // Two in the same second: taken early in a second (past the few
  // milliseconds by which time() can lag), on a busy machine too.
  using std::chrono::milliseconds;
  const auto into = std::chrono::system_clock::now().time_since_epoch() % std::chrono::seconds(1);
  // At 700 ms into a second this sleeps 1000 - 700 + 50 = 350 ms and wakes 50 ms into the next.
  // Without it the second screenshot could fall into a new second and get no "-2".
  if (into < milliseconds(50) || into > milliseconds(200)) {
    std::this_thread::sleep_for(std::chrono::seconds(1) - into + milliseconds(50));
  }
  captures->SaveStampedScreenshot(m);
  captures->SaveStampedScreenshot(m);
  const auto files = Files();
  ASSERT_EQ(files.size(), 2u);
  // The second of the same second is numbered.
  const std::string first = files[0].substr(0, files[0].size() - 4);
  EXPECT_EQ(files[1], first + "-2.png");
  // rfind from position 0 can match only at the start, so this asks whether the name begins with
  // the prefix.
  EXPECT_EQ(files[0].rfind("prog-", 0), 0u);
  EXPECT_EQ(Messages(), "prog: screenshot saved to '" + dir_ + "/" + files[0] + "'\nprog: screenshot saved to '" +
                            dir_ + "/" + files[1] + "'\n");
  const auto png = testing_support::ReadIndexedPng(dir_ + "/" + files[0]);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->pixels[320 * 7 + 3], 42);
}

TEST_F(CapturesTest, HotKeyCapturesGoToTheirFoldersWhichAreMadeWhenNeeded) {
  CapturesSettings settings{"prog", "", 70};
  settings.screenshot_folder = "pictures/plasma";  // relative: taken from the current folder
  settings.recording_folder = dir_ + "/videos/plasma";
  settings.record_format = CaptureFormat::kGif;
  auto captures = MakeCaptures(settings, messages_);
  Machine m;
  m.SetMode(kModeGraphics);
  // The returned notice has the bare file name, while the message on the stream has the full path.
  EXPECT_EQ(captures->SaveStampedScreenshot(m).rfind("screenshot saved: prog-", 0), 0u);
  std::vector<std::string> shots;
  for (const auto& e : fs::directory_iterator(dir_ + "/pictures/plasma")) shots.push_back(e.path().string());
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(Messages(), "prog: screenshot saved to '" + shots[0] + "'\n");
  EXPECT_EQ(shots[0].rfind(dir_ + "/pictures/plasma/prog-", 0), 0u) << shots[0];
  // A plain return, not a skip: the screenshot half has been checked by now.
  if (!FormatBuiltIn(CaptureFormat::kGif)) return;
  EXPECT_EQ(captures->ToggleRecording().rfind("recording: prog-", 0), 0u);
  captures->FrameComplete(m);
  // The second press stops the recording and returns the notice that names the finished file.
  const std::string notice = captures->ToggleRecording();
  std::vector<std::string> videos;
  for (const auto& e : fs::directory_iterator(dir_ + "/videos/plasma")) videos.push_back(e.path().string());
  ASSERT_EQ(videos.size(), 1u);
  EXPECT_EQ(notice, "recording saved: " + fs::path(videos[0]).filename().string());
  EXPECT_EQ(Messages(), "prog: recording to '" + videos[0] + "'\nprog: recorded 1 frames to '" + videos[0] + "'\n");
}

TEST_F(CapturesTest, AHotKeyScreenshotOfTheTextScreenIsWhatTheWindowShows) {
  struct Case {
    bool square;
    int width;
    std::uint32_t phys_x, phys_y;
  };
  for (const Case& c : {Case{false, 720, 27, 20}, Case{true, 640, 1, 1}}) {
    auto captures = MakeCaptures({"prog", "", 70, CaptureAspect::kExact, c.square}, messages_);
    // The mode is left unset: a new machine shows the text screen.
    Machine m;
    m.text.WriteLine("Hello");
    captures->SaveStampedScreenshot(m);
    const auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(Messages(), "prog: screenshot saved to '" + dir_ + "/" + files[0] + "'\n");
    const auto png = testing_support::ReadIndexedPng(dir_ + "/" + files[0]);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, c.width);
    EXPECT_EQ(png->height, 400);
    EXPECT_EQ(png->phys_x, c.phys_x);
    EXPECT_EQ(png->phys_y, c.phys_y);
    ASSERT_EQ(png->palette.size(), 2u);
    EXPECT_EQ(png->palette[1], (std::array<std::uint8_t, 3>{0xAA, 0xAA, 0xAA}));
    // Some dots of the first cells are lit, none of the empty last row.
    std::size_t lit = 0, bottom = 0;
    for (std::size_t i = 0; i < png->pixels.size(); ++i) {
      // With two colours a pixel is 0 or 1, so the sum counts lit dots. Dot rows from 384 on are
      // the last 16 of the 400.
      lit += png->pixels[i];
      if (i / static_cast<std::size_t>(c.width) >= 384) bottom += png->pixels[i];
    }
    EXPECT_GT(lit, 50u);
    EXPECT_EQ(bottom, 0u);
    // The next case lists the folder again and expects a single file.
    fs::remove(dir_ + "/" + files[0]);
  }
}

TEST_F(CapturesTest, TheCrtCaptureAspectGivesFourToThreeByWholePixels) {
  auto captures = MakeCaptures({"prog", "shot.png", 0, CaptureAspect::kCrt}, messages_);
  Machine m;
  m.SetMode(kModeGraphics);
  m.frame_buffer[320 + 1] = 9;
  captures->FrameComplete(m);
  captures->Finish(m);
  const auto png = testing_support::ReadIndexedPng(dir_ + "/shot.png");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 1600);
  EXPECT_EQ(png->height, 1200);
  EXPECT_EQ(png->phys_x, png->phys_y);  // square pixels
  // Each source pixel becomes 5 by 6. The one set at column 1, row 1 must fill x 5 to 9 and y 6 to
  // 11, while its eight neighbours in this 15 by 18 corner stay 0.
  for (int y = 0; y < 18; ++y) {
    for (int x = 0; x < 15; ++x) {
      EXPECT_EQ(png->pixels[static_cast<std::size_t>(y * 1600 + x)], x / 5 == 1 && y / 6 == 1 ? 9 : 0) << x << "," << y;
    }
  }
}

TEST_F(CapturesTest, NoScreenshotWithoutAFrame) {
  // Old content that must survive, as a run without a frame may not overwrite an earlier file.
  std::ofstream("shot.png") << "keep";
  auto captures = MakeCaptures({"prog", "shot.png", 0}, messages_);
  Machine m;
  m.SetMode(kModeGraphics);
  captures->LeavingGraphics(m);  // left before a frame was complete
  // Back to graphics, since Finish in text mode leaves the screenshot alone and would not give the
  // second message.
  m.SetMode(kModeGraphics);
  captures->Finish(m);  // and again at the end
  EXPECT_EQ(Messages(),
            "prog: no frame was drawn: screenshot 'shot.png' not written\n"
            "prog: no frame was drawn: screenshot 'shot.png' not written\n");
  std::ifstream in(dir_ + "/shot.png");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");

  // A frame, then mode 13h again without one: the second time has none.
  m.frame_buffer[0] = 4;
  captures->FrameComplete(m);
  captures->LeavingGraphics(m);
  // Saving to the name given in the settings is silent, unlike a hot-key screenshot.
  EXPECT_EQ(Messages(), "");
  m.SetMode(kModeGraphics);
  captures->LeavingGraphics(m);
  EXPECT_EQ(Messages(), "prog: no frame was drawn: screenshot 'shot.png' not written\n");
  const auto png = testing_support::ReadIndexedPng(dir_ + "/shot.png");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->pixels[0], 4);
}

TEST_F(CapturesTest, TheScreenshotOptionIsTheLastFrameOfGraphics) {
  auto captures = MakeCaptures({"prog", "shot.png", 0}, messages_);
  Machine m;
  m.SetMode(kModeGraphics);
  m.frame_buffer[0] = 5;
  captures->FrameComplete(m);
  captures->LeavingGraphics(m);
  m.SetMode(kModeText);
  // Changed after the save: if Finish wrote the file again from the buffer, pixel 0 would be 9
  // instead of 5.
  m.frame_buffer[0] = 9;
  captures->Finish(m);  // in text mode: the screenshot stays as it was
  auto png = testing_support::ReadIndexedPng(dir_ + "/shot.png");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->pixels[0], 5);

  auto again = MakeCaptures({"prog", "shot.png", 0}, messages_);
  m.SetMode(kModeGraphics);
  m.frame_buffer[0] = 6;
  again->FrameComplete(m);
  again->Finish(m);  // a run that ends in graphics mode
  png = testing_support::ReadIndexedPng(dir_ + "/shot.png");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->pixels[0], 6);
  EXPECT_EQ(Messages(), "");

  auto nowhere = MakeCaptures({"prog", "no/such/dir/shot.png", 0}, messages_);
  nowhere->FrameComplete(m);
  nowhere->LeavingGraphics(m);
  // Only the start is compared; the reason that follows the colon is left open.
  EXPECT_EQ(Messages().rfind("prog: cannot write screenshot 'no/such/dir/shot.png': ", 0), 0u);
}

TEST_F(CapturesTest, TheRecordingHotKeyStartsAndStops) {
  struct Case {
    std::optional<CaptureFormat> format;
    std::string extension, magic;
  };
  for (const Case& c : {Case{std::nullopt, ".webp", "RIFF"}, Case{CaptureFormat::kGif, ".gif", "GIF89a"},
                        Case{CaptureFormat::kMp4, ".mp4", "ftyp"}}) {
    // No format given means WebP, so that is the one to ask for here.
    if (!FormatBuiltIn(c.format.value_or(CaptureFormat::kWebp))) continue;
    auto captures = MakeCaptures({"prog", "", 70, CaptureAspect::kExact, false, c.format}, messages_);
    Machine m;
    m.SetMode(kModeGraphics);
    captures->ToggleRecording();
    // The text after << is built only on failure, so this does not empty the stream before the
    // next line reads it.
    ASSERT_TRUE(captures->recording()) << Messages();
    const std::string said = Messages();
    ASSERT_EQ(said.rfind("prog: recording to '" + dir_ + "/prog-", 0), 0u) << said;
    const std::string path = said.substr(said.find('\'') + 1, said.rfind('\'') - said.find('\'') - 1);
    const std::string name = path.substr(dir_.size() + 1);
    EXPECT_EQ(fs::path(name).extension().string(), c.extension);
    for (int i = 0; i < 3; ++i) {
      m.frame_buffer[static_cast<std::size_t>(i)] = 1;
      captures->FrameComplete(m);
    }
    captures->ToggleRecording();
    EXPECT_FALSE(captures->recording());
    EXPECT_EQ(Messages(), "prog: recorded 3 frames to '" + path + "'\n");
    EXPECT_EQ(Files(), std::vector<std::string>{name});  // complete, and nothing beside it
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    // RIFF and GIF89a stand at the very start, but in an MP4 "ftyp" follows a 4-byte size, so the
    // first 8 bytes are searched.
    EXPECT_NE(bytes.substr(0, 8).find(c.magic), std::string::npos) << name;
    fs::remove(dir_ + "/" + name);
  }
}

TEST_F(CapturesTest, AConsoleLineCompletesTheProgressLine) {
  auto captures = MakeCaptures({"prog", "", 70}, messages_);
  if (captures->StartRecording("r.gif", true) != RecordingStart::kRecording) GTEST_SKIP();
  Machine m;
  m.SetMode(kModeGraphics);
  captures->BeforeConsoleLine();  // nothing shown yet: nothing to complete
  for (int i = 0; i < 70; ++i) {
    m.frame_buffer[static_cast<std::size_t>(i)] = 1;
    captures->FrameComplete(m);
  }
  // The carriage return lets the line be redrawn in place, and no line feed ends it, so other
  // output would run on behind it.
  EXPECT_EQ(Messages(), "\rprog: recording 'r.gif': 70 frames");
  captures->BeforeConsoleLine();
  // The stream was emptied above, so the whole line has been written again, now with its line
  // feed.
  EXPECT_EQ(Messages(), "\rprog: recording 'r.gif': 70 frames\n");
  captures->Finish(m);
  EXPECT_EQ(Messages(), "");
}

TEST_F(CapturesTest, ARecordingThatFailsStopsAndIsDropped) {
  auto captures = MakeCaptures({"prog", "", 70}, messages_);
  EXPECT_EQ(captures->StartRecording("no/such/dir/r.gif", false), RecordingStart::kNotWritten);
  EXPECT_FALSE(captures->recording());
  // Drops the message of the failed start, so the last check sees only the later one.
  Messages();

  if (!FormatBuiltIn(CaptureFormat::kGif)) GTEST_SKIP() << "this build has no GIF support";
  // A full disk: a name that leads to /dev/full.
  fs::create_symlink("/dev/full", dir_ + "/full.gif");
  // Opening through the link works, so the start succeeds and the failure comes only when data is
  // written.
  ASSERT_EQ(captures->StartRecording("full.gif", false), RecordingStart::kRecording);
  Machine m;
  m.SetMode(kModeGraphics);
  // Up to three frames may pass before the failed write shows, and no frame is sent once it has.
  for (int i = 0; i < 3 && captures->recording(); ++i) {
    m.frame_buffer[static_cast<std::size_t>(i)] = 1;
    captures->FrameComplete(m);
  }
  EXPECT_FALSE(captures->recording());
  // Adds no message: the recording is already over, so the reason is said just once.
  captures->Finish(m);
  EXPECT_EQ(Messages(), "prog: recording stopped: cannot write 'full.gif': No space left on device\n");
}

}  // namespace
}  // namespace pc

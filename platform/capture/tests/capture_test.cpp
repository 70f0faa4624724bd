// The pieces every capture shares: the output file that replaces a name only
// when complete, the whole-pixel scaling, the frame clock in milliseconds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/capture/capture_scale.h"
#include "platform/capture/changed_rect.h"
#include "platform/capture/frame_timing.h"
#include "platform/output_file.h"
#include "tests/support/run_program.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void Write(OutputFile& f, const std::string& text) { std::fputs(text.c_str(), f.file()); }

TEST(OutputFile, TheNameKeepsWhatItHeldUntilTheNewFileIsComplete) {
  const std::string dir = testing_support::TempDir();
  const std::string path = dir + "/shot.png";
  std::ofstream(path) << "old";
  {
    OutputFile f;
    std::string error;
    ASSERT_TRUE(f.Open(path, &error)) << error;
    Write(f, "new");
    std::fflush(f.file());
    EXPECT_EQ(Contents(path), "old");
    EXPECT_NE(f.writing_path(), path);
    EXPECT_EQ(fs::path(f.writing_path()).parent_path(), fs::path(dir));
    ASSERT_TRUE(f.Commit(&error)) << error;
  }
  EXPECT_EQ(Contents(path), "new");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"shot.png"});

  // Abandoned (or dropped), nothing changes and nothing is left beside it.
  for (bool abandon : {true, false}) {
    OutputFile f;
    std::string error;
    ASSERT_TRUE(f.Open(path, &error));
    Write(f, "lost");
    if (abandon) f.Abandon();
  }
  EXPECT_EQ(Contents(path), "new");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"shot.png"});
}

TEST(OutputFile, ANewFileHasTheModeOfTheOneItReplacesOrOfTheUmask) {
  const std::string dir = testing_support::TempDir();
  const std::string kept = dir + "/kept.gif", fresh = dir + "/fresh.gif";
  std::ofstream(kept) << "x";
  ASSERT_EQ(chmod(kept.c_str(), 0640), 0);
  const mode_t old_mask = umask(022);
  for (const auto& path : {kept, fresh}) {
    OutputFile f;
    std::string error;
    ASSERT_TRUE(f.Open(path, &error));
    ASSERT_TRUE(f.Commit(&error)) << error;
  }
  umask(old_mask);
  struct stat st {};
  ASSERT_EQ(stat(kept.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(OutputFile, ASymbolicLinkStaysAndItsTargetGetsTheFile) {
  const std::string dir = testing_support::TempDir();
  fs::create_directory(dir + "/real");
  struct Case {
    std::string link, target;  // the target relative to the link's folder
    std::string written;       // where the bytes end up
  };
  for (const Case& c : {Case{"/dangling.webp", "real/missing.webp", "/real/missing.webp"},
                        Case{"/existing.webp", "real/there.webp", "/real/there.webp"},
                        Case{"/chain.webp", "dangling.webp", "/real/missing.webp"}}) {
    if (c.target == "real/there.webp") std::ofstream(dir + "/real/there.webp") << "old";
    fs::create_symlink(c.target, dir + c.link);
    OutputFile f;
    std::string error;
    ASSERT_TRUE(f.Open(dir + c.link, &error)) << error;
    EXPECT_EQ(f.target(), fs::path(dir + c.written).lexically_normal().string()) << c.link;
    Write(f, c.link);
    ASSERT_TRUE(f.Commit(&error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir + c.link)) << c.link;
    EXPECT_EQ(Contents(dir + c.written), c.link);
  }
}

TEST(OutputFile, WhatCannotBeWrittenSaysWhy) {
  const std::string dir = testing_support::TempDir();
  struct Case {
    std::string path, reason;
  };
  for (const Case& c : {Case{dir + "/missing/x.png", "No such file or directory"}, Case{dir, "Is a directory"}}) {
    OutputFile f;
    std::string error;
    EXPECT_FALSE(f.Open(c.path, &error)) << c.path;
    EXPECT_EQ(error, c.reason) << c.path;
  }
  // A device is written in place; a full disk shows at the commit.
  OutputFile full;
  std::string error;
  ASSERT_TRUE(full.Open("/dev/full", &error));
  EXPECT_EQ(full.writing_path(), "/dev/full");
  Write(full, "x");
  EXPECT_FALSE(full.Commit(&error));
  EXPECT_EQ(error, "No space left on device");
}

TEST(FreeBytes, AreThoseOfTheFileSystemOfTheFolder) {
  const std::string dir = testing_support::TempDir();
  const auto here = FreeBytes(dir + "/not-yet.gif");
  ASSERT_TRUE(here);
  EXPECT_GT(*here, 0u);
  EXPECT_FALSE(FreeBytes(dir + "/missing/x.gif"));
}

TEST(ScaleRect, RepeatsEveryPixelAcrossAndEveryRowDown) {
  Surface screen{};
  for (std::size_t i = 0; i < screen.size(); ++i) screen[i] = static_cast<std::uint8_t>(i % 251);
  struct Case {
    int left, top, width, height;
    PixelScale scale;
    std::vector<std::uint8_t> expected;
  };
  // Row 1 starts at 320 % 251 = 69.
  const std::vector<Case> cases = {
      {0, 0, 2, 1, {1, 1}, {0, 1}},
      {3, 0, 2, 2, {2, 1}, {3, 3, 4, 4, 72, 72, 73, 73}},
      {1, 1, 1, 1, {5, 6}, std::vector<std::uint8_t>(30, 70)},
      {0, 0, 2, 1, {3, 2}, {0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> out(c.expected.size() + 1, 0xEE);
    ScaleRect(screen, c.left, c.top, c.width, c.height, c.scale, out);
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.end() - 1), c.expected) << c.width << "x" << c.height;
    EXPECT_EQ(out.back(), 0xEE);  // nothing past the rectangle
  }
  EXPECT_EQ(ScaleFor(CaptureAspect::kExact), (PixelScale{1, 1}));
  EXPECT_EQ(ScaleFor(CaptureAspect::kCrt), (PixelScale{5, 6}));
  // A rectangle off the screen, or an output too short, writes nothing.
  std::vector<std::uint8_t> out(4, 0xEE);
  ScaleRect(screen, 319, 0, 2, 1, {1, 1}, out);
  ScaleRect(screen, 0, 0, 3, 1, {2, 1}, out);
  EXPECT_EQ(out, std::vector<std::uint8_t>(4, 0xEE));
}

TEST(MillisecondClock, KeepsEveryFrameWithinHalfAMillisecondOfItsTime) {
  struct Case {
    FrameRate rate;
    std::vector<std::uint64_t> first;
  };
  for (const Case& c : {Case{kMode13hRate, {14, 15, 14, 14, 14, 15, 14}}, Case{{60, 1}, {17, 16, 17, 17, 16, 17}},
                        Case{{2000, 1}, {1, 0, 1, 0}}, Case{{1, 1}, {1000, 1000}}}) {
    MillisecondClock clock(c.rate);
    std::vector<std::uint64_t> got;
    for (std::size_t i = 0; i < c.first.size(); ++i) got.push_back(clock.Next());
    EXPECT_EQ(got, c.first) << c.rate.frames;
  }
  // Over ten hours at 70.086 frames a second, frame n ends at n / 70.086 s.
  MillisecondClock clock(kMode13hRate);
  for (std::uint64_t n = 1; n <= 2'523'096; ++n) {
    const auto d = clock.Next();
    if (d != 14 && d != 15) ADD_FAILURE() << "frame " << n << " shows " << d << " ms";
    const double due = static_cast<double>(n) * 1000.0 / 70.086;
    if (std::abs(static_cast<double>(clock.elapsed()) - due) > 0.5) {
      ADD_FAILURE() << "frame " << n << " ends at " << clock.elapsed() << " ms, due at " << due;
      break;
    }
  }
}

TEST(RecordingRate, TheDefaultAndUnpacedRunsKeepTheScreensTrueRate) {
  EXPECT_EQ(RecordingRate(0), (FrameRate{70086, 1000}));
  EXPECT_EQ(RecordingRate(70), (FrameRate{70086, 1000}));
  EXPECT_EQ(RecordingRate(50), (FrameRate{50, 1}));
  EXPECT_EQ(RecordingRate(71), (FrameRate{71, 1}));
}

TEST(ChangedRect, UnionHoldsBoth) {
  EXPECT_EQ(Union({2, 3, 4, 5}, {10, 1, 1, 1}), (Rect{2, 1, 9, 7}));
  EXPECT_EQ(Union({0, 0, 320, 200}, {5, 5, 1, 1}), (Rect{0, 0, 320, 200}));
}

}  // namespace
}  // namespace pc

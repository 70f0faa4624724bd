// The pieces every capture shares: the output file that replaces a name only
// when complete, the whole-pixel scaling, the frame clock in milliseconds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/capture/capture_folders.h"
#include "platform/capture/capture_format.h"
#include "platform/capture/capture_scale.h"
#include "platform/capture/changed_rect.h"
#include "platform/capture/frame_timing.h"
#include "platform/capture/output_file.h"
#include "platform/capture/recorders/recorder_settings.h"
#include "platform/capture/screenshot.h"
#include "tests/support/run_program.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

// The recordings this build makes, as its messages list them.
#if defined(PLASMA_HAVE_WEBP) && defined(PLASMA_HAVE_MP4)
constexpr const char* kRecordings = ".gif, .webp or .mp4";
#elif defined(PLASMA_HAVE_WEBP)
constexpr const char* kRecordings = ".gif or .webp";
#elif defined(PLASMA_HAVE_MP4)
constexpr const char* kRecordings = ".gif or .mp4";
#else
constexpr const char* kRecordings = ".gif";
#endif

// The whole file as bytes. A file that cannot be opened reads as empty, so finding an expected
// text also proves that the file is there.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sorted, because a directory is listed in no fixed order. The list also shows temporary files
// left beside a target.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Goes through stdio, so the bytes may stay in the buffer until a flush or the commit.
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
    // Without the flush the old contents might be seen merely because the new bytes were still in
    // the buffer.
    std::fflush(f.file());
    EXPECT_EQ(Contents(path), "old");
    EXPECT_NE(f.writing_path(), path);
    // In the same folder the new file is on the same file system, which rename() needs to put one
    // file in another's place.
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
    // Otherwise the destructor drops the file at the end of the loop's body, still uncommitted.
    if (abandon) f.Abandon();
  }
  EXPECT_EQ(Contents(path), "new");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"shot.png"});
}

// Two rules are told apart: kept.gif has mode 0640 beforehand and keeps it, while fresh.gif is new
// and gets 0666 without the bits of umask 022, which is 0644.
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
  // The umask belongs to the whole process, so the tests that follow would inherit this one.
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
  // The order matters, as the cases build on one another: the first creates real/missing.webp
  // through its link, and the third links to that link, so its bytes replace the same file through
  // two links.
  for (const Case& c : {Case{"/dangling.webp", "real/missing.webp", "/real/missing.webp"},
                        Case{"/existing.webp", "real/there.webp", "/real/there.webp"},
                        Case{"/chain.webp", "dangling.webp", "/real/missing.webp"}}) {
    if (c.target == "real/there.webp") std::ofstream(dir + "/real/there.webp") << "old";
    fs::create_symlink(c.target, dir + c.link);
    OutputFile f;
    std::string error;
    ASSERT_TRUE(f.Open(dir + c.link, &error)) << error;
    EXPECT_EQ(f.target(), fs::path(dir + c.written).lexically_normal().string()) << c.link;
    // The link's own name is the text, so each case writes different bytes and the third cannot
    // pass on what the first left in missing.webp.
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
  // One byte can wait in the stdio buffer, so the write itself may show nothing; /dev/full refuses
  // with ENOSPC once the byte reaches it.
  Write(full, "x");
  EXPECT_FALSE(full.Commit(&error));
  EXPECT_EQ(error, "No space left on device");
}

TEST(FreeBytes, AreThoseOfTheFileSystemOfTheFolder) {
  const std::string dir = testing_support::TempDir();
  // The file itself need not exist, but its folder must: for a missing folder the answer is no
  // value, not zero bytes.
  const auto here = FreeBytes(dir + "/not-yet.gif");
  ASSERT_TRUE(here);
  EXPECT_GT(*here, 0u);
  EXPECT_FALSE(FreeBytes(dir + "/missing/x.gif"));
}

TEST(ScaleRect, RepeatsEveryPixelAcrossAndEveryRowDown) {
  Surface screen{};
  // 320 is no multiple of 251, so neighbouring rows hold different values in the same column, and
  // a pixel taken from the wrong row is noticed.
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
    // In the second case columns 3 and 4 of rows 0 and 1 are doubled across only. Row 1 gives 69 +
    // 3 = 72 and 69 + 4 = 73, so the output is 3 3 4 4 and then 72 72 73 73, the rows packed
    // without a gap.
    ScaleRect(screen, c.left, c.top, c.width, c.height, c.scale, out);
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.end() - 1), c.expected) << c.width << "x" << c.height;
    EXPECT_EQ(out.back(), 0xEE);  // nothing past the rectangle
  }
  EXPECT_EQ(ScaleFor(CaptureAspect::kExact), (PixelScale{1, 1}));
  EXPECT_EQ(ScaleFor(CaptureAspect::kCrt), (PixelScale{5, 6}));
  // A rectangle off the screen, or an output too short, writes nothing.
  std::vector<std::uint8_t> out(4, 0xEE);
  // Asks for columns 319 and 320, the second of which is past the last.
  ScaleRect(screen, 319, 0, 2, 1, {1, 1}, out);
  // Needs 3 x 2 = 6 bytes where there are 4; not even the part that would fit is written.
  ScaleRect(screen, 0, 0, 3, 1, {2, 1}, out);
  EXPECT_EQ(out, std::vector<std::uint8_t>(4, 0xEE));
}

TEST(MillisecondClock, KeepsEveryFrameWithinHalfAMillisecondOfItsTime) {
  struct Case {
    FrameRate rate;
    std::vector<std::uint64_t> first;
  };
  // The expected durations are the differences of rounded end times. At 60 frames a second the
  // frames end at 16.67, 33.33 and 50 ms, rounded to 17, 33 and 50, which gives 17, 16, 17. At
  // 2000 the ends are 0.5, 1, 1.5 and 2 ms; halves round up, to 1, 1, 2 and 2, so every other
  // frame lasts 0 ms.
  for (const Case& c : {Case{kMode13hRate, {14, 15, 14, 14, 14, 15, 14}}, Case{{60, 1}, {17, 16, 17, 17, 16, 17}},
                        Case{{2000, 1}, {1, 0, 1, 0}}, Case{{1, 1}, {1000, 1000}}}) {
    MillisecondClock clock(c.rate);
    std::vector<std::uint64_t> got;
    for (std::size_t i = 0; i < c.first.size(); ++i) got.push_back(clock.Next());
    EXPECT_EQ(got, c.first) << c.rate.frames;
  }
  // Over ten hours at 70.086 frames a second, frame n ends at n / 70.086 s.
  MillisecondClock clock(kMode13hRate);
  // 70.086 x 36,000 s = 2,523,096 frames. So long a run shows errors that add up: 14 ms for each
  // frame would lose 0.27 ms a time and end about 11 minutes short.
  for (std::uint64_t n = 1; n <= 2'523'096; ++n) {
    const auto d = clock.Next();
    if (d != 14 && d != 15) ADD_FAILURE() << "frame " << n << " shows " << d << " ms";
    const double due = static_cast<double>(n) * 1000.0 / 70.086;
    if (std::abs(static_cast<double>(clock.elapsed()) - due) > 0.5) {
      ADD_FAILURE() << "frame " << n << " ends at " << clock.elapsed() << " ms, due at " << due;
      // Stops at the first miss, since a clock that has drifted would report nearly every later
      // frame too.
      break;
    }
  }
}

// 0 is an unpaced run and 70 the rounded rate of the screen; both become 70086/1000, which is
// exactly 70.086. Another rate is taken as given, even 71 right beside it.
TEST(RecordingRate, TheDefaultAndUnpacedRunsKeepTheScreensTrueRate) {
  EXPECT_EQ(RecordingRate(0), (FrameRate{70086, 1000}));
  EXPECT_EQ(RecordingRate(70), (FrameRate{70086, 1000}));
  EXPECT_EQ(RecordingRate(50), (FrameRate{50, 1}));
  EXPECT_EQ(RecordingRate(71), (FrameRate{71, 1}));
}

TEST(ChangedRect, UnionHoldsBoth) {
  // The smallest rectangle around both, as left, top, width, height: columns 2 to 5 and column 10
  // span 2 to 10, a width of 9; rows 3 to 7 and row 1 span 1 to 7, a height of 7.
  EXPECT_EQ(Union({2, 3, 4, 5}, {10, 1, 1, 1}), (Rect{2, 1, 9, 7}));
  EXPECT_EQ(Union({0, 0, 320, 200}, {5, 5, 1, 1}), (Rect{0, 0, 320, 200}));
}

TEST(CaptureFiles, WhatCannotBeWrittenIsNamedBeforeTheProgramStarts) {
  const std::string dir = testing_support::TempDir();
  fs::create_directory(dir + "/folder.gif");
  // Opening a pipe for writing normally waits until something reads it, so a check that did so
  // would hang instead of giving its reason.
  ASSERT_EQ(mkfifo((dir + "/pipe.webp").c_str(), 0600), 0);
  std::ofstream(dir + "/shot.png") << "x";
  fs::create_symlink("shot.png", dir + "/link.gif");
  fs::create_symlink("later.png", dir + "/later.gif");  // to a file not there yet
  // A folder that may not be written in: as root, one of the kernel's.
  std::string locked = "/sys";
  // Permission bits do not hold root back, so a folder made read-only would prove nothing there.
  if (geteuid() != 0) {
    locked = dir + "/locked";
    fs::create_directory(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  }
  struct Case {
    std::string screenshot, record;
    std::string error;
  };
  // An empty name is a capture not asked for, an empty error a pair that is accepted. Two names
  // are the same file if their bytes would end in the same place: link.gif leads to shot.png, and
  // later.gif to later.png, which does not exist, so comparing existing files would not be enough.
  // The last pair also names one file twice, yet the recording's extension is what gets reported,
  // so that check comes before the comparison.
  const std::vector<Case> cases = {
      {dir + "/a.png", dir + "/a.webp", ""},
      {dir + "/A.PNG", dir + "/B.GIF", ""},
      {dir + "/shot.png", "", ""},  // there already: replaced when the new one is complete
      {dir + "/a.jpg", "", "cannot write screenshot '" + dir + "/a.jpg': a screenshot is a .png file"},
      {dir + "/a", "", "cannot write screenshot '" + dir + "/a': a screenshot is a .png file"},
      {"", dir + "/a.avi",
       "cannot record to '" + dir + "/a.avi': a recording is a " + std::string(kRecordings) + " file"},
      {"", dir + "/a.png",
       "cannot record to '" + dir + "/a.png': a recording is a " + std::string(kRecordings) + " file"},
      {dir + "/missing/a.png", "", "cannot write screenshot '" + dir + "/missing/a.png': No such file or directory"},
      {"", dir + "/folder.gif", "cannot record to '" + dir + "/folder.gif': Is a directory"},
      {"", dir + "/pipe.webp", "cannot record to '" + dir + "/pipe.webp': not a regular file"},
      {locked + "/a.png", "", "cannot write screenshot '" + locked + "/a.png': Permission denied"},
      {dir + "/shot.png", dir + "/link.gif", "--screenshot and --record name the same file '" + dir + "/link.gif'"},
      {dir + "/later.png", dir + "/later.gif", "--screenshot and --record name the same file '" + dir + "/later.gif'"},
      {dir + "/folder.gif/../a.png", dir + "/a.png.gif", ""},
      {dir + "/folder.gif/../a.png", dir + "/a.png",
       "cannot record to '" + dir + "/a.png': a recording is a " + std::string(kRecordings) + " file"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckCaptureFiles(c.screenshot, c.record, std::nullopt), c.error) << c.screenshot << " " << c.record;
  }
  // The checks leave nothing behind.
  std::vector<std::string> expected = {"folder.gif", "later.gif", "link.gif", "pipe.webp", "shot.png"};
  // Keeps the list sorted: "locked" comes after "link.gif" and before "pipe.webp", at index 3.
  if (geteuid() != 0) expected.insert(expected.begin() + 3, "locked");
  EXPECT_EQ(Names(dir), expected);
}

// The hot keys' folder, checked before the start: one that is there or can
// be made is taken, and the check leaves nothing behind.
TEST(CaptureFolder, WhatCannotTakeTheCapturesIsNamedBeforeTheProgramStarts) {
  const std::string dir = testing_support::TempDir();
  std::ofstream(dir + "/file") << "x";
  fs::create_directory(dir + "/there");
  fs::create_symlink("nowhere", dir + "/dangling");
  // A folder not there yet is judged by whether it could be made: new/and/deeper lacks two parents
  // and still passes, while file/x/y fails because a plain file is in its way. An empty error
  // means that the folder is taken.
  const std::pair<std::string, std::string> cases[] = {
      {dir + "/there", ""},
      {dir + "/new", ""},
      {dir + "/new/and/deeper", ""},
      {"/dev/null", "--capture-dir '/dev/null' is not a folder"},
      {dir + "/file", "--capture-dir '" + dir + "/file' is not a folder"},
      {"/proc/x", "--capture-dir '/proc/x' cannot be made: No such file or directory"},
      {"/dev/null/x", "--capture-dir '/dev/null/x' cannot be made: Not a directory"},
      {dir + "/file/x/y", "--capture-dir '" + dir + "/file/x/y' cannot be made: Not a directory"},
      {dir + "/dangling", "--capture-dir '" + dir + "/dangling' cannot be made: No such file or directory"},
      // As root, a kernel folder that takes no files; else one locked.
      {"/sys", "--capture-dir '/sys' cannot be written in: Permission denied"},
  };
  for (const auto& [folder, error] : cases) {
    if (folder == "/sys" && geteuid() != 0) continue;
    EXPECT_EQ(CheckCaptureFolder(folder), error) << folder;
  }
  if (geteuid() != 0) {
    fs::create_directory(dir + "/locked");
    fs::permissions(dir + "/locked", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(CheckCaptureFolder(dir + "/locked"),
              "--capture-dir '" + dir + "/locked' cannot be written in: Permission denied");
    fs::permissions(dir + "/locked", fs::perms::owner_all);
    // Taken away so that the list below is the same for root and for other users.
    fs::remove(dir + "/locked");
  }
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"dangling", "file", "there"}));
  // The list above does not look inside this folder, where a trial file would have stayed.
  EXPECT_TRUE(fs::is_empty(dir + "/there"));
}

// Only the last extension of the last part of the path counts, in upper or lower case:
// dir.gif/a.WebP is a WebP, whatever its folder is called.
TEST(CaptureFiles, TheNameTellsTheFormat) {
  EXPECT_EQ(FormatOfName("a.png"), CaptureFormat::kPng);
  EXPECT_EQ(FormatOfName("dir.gif/a.WebP"), CaptureFormat::kWebp);
  EXPECT_EQ(FormatOfName("a.mp4"), CaptureFormat::kMp4);
  EXPECT_EQ(FormatOfName("a.gif"), CaptureFormat::kGif);
  EXPECT_EQ(FormatOfName("a.gif.txt"), std::nullopt);
  EXPECT_EQ(FormatOfName(".gif"), std::nullopt);  // a hidden file without an extension
}

TEST(ScreenPicture, ExactOrFourToThreeByWholePixels) {
  Surface screen{};
  // Without i / 320 the rows would repeat every four, as 4 x 960 is a multiple of 256. With it
  // each row starts 193 further on, modulo 256, and no two of the 200 rows start with the same
  // value, so a mixed-up row shows.
  for (std::size_t i = 0; i < screen.size(); ++i) screen[i] = static_cast<std::uint8_t>(i * 3 + i / 320);
  Palette palette{};
  palette[5] = {63, 0, 32};
  const auto exact = ScreenPicture(screen, palette, CaptureAspect::kExact);
  EXPECT_EQ(exact.width, 320);
  EXPECT_EQ(exact.height, 200);
  EXPECT_EQ(exact.pixels, std::vector<std::uint8_t>(screen.begin(), screen.end()));
  EXPECT_EQ((std::pair{exact.phys_x, exact.phys_y}), (std::pair{6u, 5u}));
  ASSERT_EQ(exact.colours.size(), 256u);
  // The six-bit levels are stretched over all eight bits, so that full brightness stays full:
  // merely times four, 63 would give 252 and 32 would give 128.
  EXPECT_EQ(exact.colours[5], (std::array<std::uint8_t, 3>{255, 0, 130}));

  const auto crt = ScreenPicture(screen, palette, CaptureAspect::kCrt);
  EXPECT_EQ(crt.width, 1600);
  EXPECT_EQ(crt.height, 1200);
  EXPECT_EQ((std::pair{crt.phys_x, crt.phys_y}), (std::pair{1u, 1u}));
  // Both sides of a block's edge, and the outermost pixels: rows 5 and 6 come from screen rows 0
  // and 1, columns 4 and 5 from columns 0 and 1, and the corner at 1599, 1199 from 319, 199.
  for (int y : {0, 5, 6, 1199}) {
    for (int x : {0, 4, 5, 1599}) {
      EXPECT_EQ(crt.pixels[static_cast<std::size_t>(y * 1600 + x)],
                screen[static_cast<std::size_t>(y / 6 * 320 + x / 5)])
          << x << "," << y;
    }
  }
}

TEST(TextPicture, TheTextScreenAsTheWindowShowsIt) {
  TextScreen text;
  text.Clear();
  text.WriteLine("A");
  // Put in the last cell of the screen, so that filling the ninth column is also tried at the
  // right-hand edge of the picture.
  text.cells[24][79] = static_cast<char>(0xC4);  // a horizontal line, which joins its neighbour
  const auto crt = TextPicture(text, false);
  EXPECT_EQ(crt.width, 720);
  EXPECT_EQ(crt.height, 400);
  EXPECT_EQ((std::pair{crt.phys_x, crt.phys_y}), (std::pair{27u, 20u}));  // 720 x 400 as 4:3
  EXPECT_EQ(crt.colours, (std::vector<std::array<std::uint8_t, 3>>{{0, 0, 0}, {0xAA, 0xAA, 0xAA}}));
  // The "A" of the 8 x 16 font: the row of its bar, in the first cell.
  auto row = [&](const IndexedPicture& p, int y, int x0, int n) {
    // A run of n pixels as text, "#" for any index but 0, so that a failed comparison prints the
    // shape.
    std::string dots;
    for (int x = x0; x < x0 + n; ++x) dots += p.pixels[static_cast<std::size_t>(y * p.width + x)] ? '#' : '.';
    return dots;
  };
  std::string glyph;
  for (int y = 0; y < 16; ++y) glyph += row(crt, y, 0, 9) + "\n";
  // Terminus's "A", and the ninth column blank.
  EXPECT_EQ(glyph,
            ".........\n.........\n..####...\n.#....#..\n.#....#..\n.#....#..\n.#....#..\n.######..\n"
            ".#....#..\n.#....#..\n.#....#..\n.#....#..\n.........\n.........\n.........\n.........\n");
  // The line-drawing character carries its eighth dot into the ninth column.
  bool joined = false;
  // Cell 79 starts at 79 x 9 = 711 and text row 24 at 24 x 16 = 384. One full row of dots among
  // the sixteen is enough, so the test does not fix the height of the line in its cell.
  for (int y = 384; y < 400; ++y) joined = joined || row(crt, y, 711, 9) == "#########";
  EXPECT_TRUE(joined);
  // Everything else is background.
  std::size_t lit = 0;
  // The indices are 0 or 1, so the sum counts the lit pixels: 26 for the "A" above and 9 for each
  // full row of the line. A cell lit by mistake, such as a block cursor, would add up to 9 x 16 =
  // 144 and pass the upper bound.
  for (auto p : crt.pixels) lit += p;
  EXPECT_GT(lit, 20u);
  EXPECT_LT(lit, 120u);

  // Cells of eight dots make 80 x 8 = 640, and the pixel shape is 1:1.
  const auto square = TextPicture(text, true);
  EXPECT_EQ(square.width, 640);
  EXPECT_EQ(square.height, 400);
  EXPECT_EQ((std::pair{square.phys_x, square.phys_y}), (std::pair{1u, 1u}));
}

TEST(WritePngOfAPicture, AFailedWriteKeepsTheFileThatWasThere) {
  const std::string path = testing_support::TempDir() + "/shot.png";
  std::ofstream(path) << "keep";
  IndexedPicture big;
  big.width = 1600;
  big.height = 1200;
  // Scattered indices hardly compress, which keeps the PNG far above the limit of 2000 bytes;
  // 1,920,000 equal bytes could shrink to about that size.
  for (std::size_t i = 0; i < 1600u * 1200u; ++i)
    big.pixels.push_back(static_cast<std::uint8_t>(i * 2654435761u >> 24));
  big.colours.assign(256, {1, 2, 3});
  // In a temporary folder of its own, because the last check lists everything beside shot.png.
  const std::string messages = testing_support::TempDir() + "/why";
  // The limit holds for a whole process, so a child takes it. Its memory is not shared with the
  // test: the reason comes back through a file, and the result as the exit status, where 0 stands
  // for the failed write that is expected.
  const int status = testing_support::InChildWithFileLimit(2000, [&] {
    std::string error;
    const bool ok = WritePng(path, big, &error);
    std::ofstream(messages) << error;
    return ok ? 1 : 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Contents(messages), "File too large");
  EXPECT_EQ(Contents(path), "keep");
  EXPECT_EQ(Names(fs::path(path).parent_path().string()), std::vector<std::string>{"shot.png"});
}

// The terminal display turns the terminal's output processing off: a line on
// a terminal ends with a carriage return as well, elsewhere with a line feed.
TEST(RecordingReport, LinesStartAtTheLeftEdgeOfARawTerminal) {
  // A pseudo-terminal: what the report writes on the slave side is read back from the master.
  // O_NOCTTY keeps it from becoming the controlling terminal of the test.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  termios raw{};
  ASSERT_EQ(tcgetattr(slave, &raw), 0);
  // Raw mode turns off the terminal's own change of a line feed into carriage return and line
  // feed, so a carriage return read back can only come from the report.
  cfmakeraw(&raw);
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
  std::FILE* terminal = fdopen(slave, "w");
  std::FILE* file = std::tmpfile();
  for (std::FILE* to : {terminal, file}) {
    RecorderSettings settings{"x.gif", "prog"};
    RecordingReport report(settings, to);
    report.CannotWrite("No space left on device");
  }
  char got[256] = {};
  // Read while the slave is still open, since on Linux a master whose slave has been closed can
  // fail with EIO. The line must have left the stream's buffer by now, or the read would wait for
  // it.
  const ssize_t n = read(master, got, sizeof got - 1);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(got, static_cast<std::size_t>(n)),
            "prog: recording stopped: cannot write 'x.gif': No space left on device\r\n");
  // The same stream was just written; the rewind flushes it and allows the change from writing to
  // reading.
  std::rewind(file);
  char line[256] = {};
  ASSERT_TRUE(std::fgets(line, sizeof line, file));
  EXPECT_EQ(std::string(line), "prog: recording stopped: cannot write 'x.gif': No space left on device\n");
  std::fclose(file);
  // Closes the slave's descriptor too, which fdopen handed to the stream; the master was never
  // wrapped and is closed by itself.
  std::fclose(terminal);
  close(master);
}

}  // namespace
}  // namespace pc

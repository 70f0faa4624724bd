// The programs' numbers as a user meets them: listed by --numbers, changed by
// --set, refused with their limits, and a changed run marked wherever it
// shows, while a run without them stays the original.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/headless_run.h"
#include "tests/support/programs.h"
#include "tests/support/run_program.h"

namespace testing_support {
namespace {

// The file is opened as binary and taken whole, since the parsers below count bytes. A file that
// cannot be opened reads as an empty string, which is why the tests check a run's exit code before
// they look at what it wrote.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each byte passes through unsigned char first: where char is signed, a byte of 80h or more would
// otherwise widen to a negative number and set all the bits above it. The caller sees to it that
// four bytes are there. 00 00 01 02 gives 258.
std::uint32_t Be32(const std::string& b, std::size_t at) {
  return (std::uint32_t{static_cast<unsigned char>(b[at])} << 24) |
         (std::uint32_t{static_cast<unsigned char>(b[at + 1])} << 16) |
         (std::uint32_t{static_cast<unsigned char>(b[at + 2])} << 8) | static_cast<unsigned char>(b[at + 3]);
}

// The same with the lowest byte first, the order RIFF files use: 2C 01 00 00 gives 300.
std::uint32_t Le32(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | (std::uint32_t{static_cast<unsigned char>(b[at + 1])} << 8) |
         (std::uint32_t{static_cast<unsigned char>(b[at + 2])} << 16) |
         (std::uint32_t{static_cast<unsigned char>(b[at + 3])} << 24);
}

// The data of the PNG's tEXt chunks, keyword, NUL and text, in file order.
std::vector<std::string> PngTexts(const std::string& png) {
  std::vector<std::string> texts;
  // The first 8 bytes are the PNG signature. A chunk is length, type, data and checksum, so 12
  // bytes even without data; the bound keeps the reads of length and type inside the string.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = Be32(png, at);
    if (png.compare(at + 4, 4, "tEXt") == 0) texts.push_back(png.substr(at + 8, length));
    // The length counts the data alone. The 13 data bytes of the header chunk at 8 put the next
    // chunk at 8 + 12 + 13 = 33.
    at += 12 + length;
  }
  return texts;
}

// The chunks of a WebP file after its RIFF header: tag and data.
std::vector<std::pair<std::string, std::string>> WebpChunks(const std::string& webp) {
  std::vector<std::pair<std::string, std::string>> chunks;
  // Skips "RIFF", the size and "WEBP", 12 bytes; a chunk needs at least its own 8, tag and length.
  for (std::size_t at = 12; at + 8 <= webp.size();) {
    const std::uint32_t length = Le32(webp, at + 4);
    chunks.emplace_back(webp.substr(at, 4), webp.substr(at + 8, length));
    // A chunk of odd length is followed by a pad byte that its length leaves out: 5 bytes of data
    // move on by 8 + 5 + 1 = 14. Without that, every later tag would be read one byte early.
    at += 8 + length + (length & 1);
  }
  return chunks;
}

TEST(NumbersEndToEnd, ListedWithTheirDefaults) {
  struct Case {
    const ProgramEntry& program;
    std::vector<std::string> lines;  // some of the lines, whole
  };
  // Whole lines are compared, so the column widths count too, and they differ by program: a column
  // is as wide as its longest entry, such as "feedback" for the names of plasma-palette. A meaning
  // that wraps takes two entries here, one for each line printed.
  const Case cases[] = {
      {PlasmaArray(),
       {"The numbers of plasma-array (--set NAME=VALUE changes one):", "  name  value  range          meaning",
        "  w1    20     -32768..32767  weight of E1 in ColumnSum, index 4x + Frame",
        "  d3    6      1..32767       divisor of Frame in E6's index (the 6 of Frame div",
        "                              6)",
        "  size  101    1..200         side of the square drawn at the top left, in",
        "                              pixels"}},
      {PlasmaFixed(),
       {"  w3     50     -32768..32767  weight of column term a, index x div 4 + Frame",
        "                               div 4",
        "  scale  1024   1..32767       table scale: entry i is the sine of i degrees",
        "  shift  10     0..15          colour: the 16-bit sum shifted right by this, its",
        "                               low 8 bits"}},
      {PlasmaTricks(),
       {"  w1      50     -32768..32767  weight of column term 1, index (Frame shr 2) +",
        "                                (x shr 2)",
        "  s7      3      0..15          row term 3: y shifted left by this (8y)",
        "  period  512    2..4096        table entries a sine period; the indices are",
        "                                masked with period - 1"}},
      {PlasmaPalette(),
       {"  start     40960  0..53247  the Accumulator before the first frame (A000h)",
        "  feedback  5      0..15     the pixel sum shifted right by this (divided by 32)",
        "  ramp      4      0..4      palette: a band's ramp steps by this an entry, up",
        "                             to 15 times it (60)",
        "  blue      2      0..3      palette: the blue of bands 0 and 7 steps by this,",
        "                             from 16 times it (32)"}},
  };
  for (const Case& c : cases) {
    const RunResult r = testing_support::Run(c.program.binary, {"--numbers"});
    EXPECT_EQ(r.exit_code, 0) << c.program.name;
    EXPECT_EQ(r.err, "") << c.program.name;
    const std::vector<std::string> lines = Lines(r.out);
    // Readable in an 80-column terminal: a long meaning goes on under itself.
    for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << c.program.name << ": " << line;
    for (const std::string& line : c.lines) {
      // Looked up anywhere in the listing: neither the order of the lines nor the ones left out of
      // the table are checked.
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << c.program.name << ": " << line << "\n"
                                                                          << r.out;
    }
  }
}

// With --set, the listing shows what that run would use, marked as set.
TEST(NumbersEndToEnd, ListedWithTheSetValues) {
  const RunResult r =
      testing_support::Run(PlasmaTricks().binary, {"--numbers", "--set", "w1=3", "--set", "period=256"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> lines = Lines(r.out);
  // The value column widens to its longest entry, "256 (set; original 512)", and so the meanings
  // break earlier than in the listing of defaults. w2 is here to show that a number not set
  // carries no mark.
  for (const std::string line : {
           "  name    value                    range          meaning",
           "  w1      3 (set; original 50)     -32768..32767  weight of column term 1, index",
           "  w2      30                       -32768..32767  weight of column term 2, index",
           "  period  256 (set; original 512)  2..4096        table entries a sine period;",
       }) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << r.out;
  }
}

TEST(NumbersEndToEnd, BadSettingsAreOneLineAndExit2BeforeTheProgramStarts) {
  struct Case {
    const ProgramEntry& program;
    std::vector<std::string> args;
    std::string err;
  };
  // A period of 500 lies within 2..4096 and is still refused: the mask 499 (1F3h) lacks bits 2 and
  // 3, so part of the table could not be reached, while 512 gives 511, all ones. A ramp of 4 peaks
  // at 15 * 4 = 60, within six bits; 5 would reach 75. The size case puts a good setting first,
  // which must not hide the bad one after it.
  const Case cases[] = {
      {PlasmaTricks(),
       {"--set", "period=500"},
       "plasma-tricks: number period must be a power of two (its indices wrap with a mask), not 500\n"},
      {PlasmaTricks(), {"--set", "w1=40000"}, "plasma-tricks: number w1 is -32768 to 32767, not 40000\n"},
      {PlasmaFixed(), {"--set", "d1=0"}, "plasma-fixed: number d1 is 1 to 32767, not 0\n"},
      {PlasmaArray(), {"--set=w1=5", "--set", "size=201"}, "plasma-array: number size is 1 to 200, not 201\n"},
      {PlasmaPalette(),
       {"--set", "feedback=0"},
       "plasma-palette: number feedback is 1 or more (a shift of 0 would carry the whole sum on and pass 16 bits), "
       "not 0\n"},
      {PlasmaPalette(), {"--set", "scale=1025"}, "plasma-palette: number scale is 0 to 1024, not 1025\n"},
      {PlasmaPalette(), {"--set", "ramp=5"}, "plasma-palette: number ramp is 0 to 4, not 5\n"},
      {PlasmaFixed(), {"--set", "w7=1"}, "plasma-fixed: no number named 'w7' (see --numbers)\n"},
      {PlasmaFixed(), {"--set", "w1=ten"}, "plasma-fixed: number w1 takes a whole number, not 'ten'\n"},
  };
  for (const Case& c : cases) {
    // Should a bad setting be accepted, the run still ends by itself after one frame, and the test
    // fails on the exit code instead of waiting.
    std::vector<std::string> args = {"--display=none", "--frames", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = testing_support::Run(c.program.binary, args);
    EXPECT_EQ(r.exit_code, 2) << c.err;
    // The whole of standard error is compared, so a second line of complaint fails as well.
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "") << c.err;  // not one line of the program's own
  }
}

// One changed weight: another frame, marked; the same run without it: the
// original's frame, unmarked.
TEST(NumbersEndToEnd, AChangedNumberChangesTheFrameAndSaysSo) {
  for (const ProgramEntry* program : AllPrograms()) {
    // The value has to differ from the default, or nothing counts as changed: w1 is 20 in
    // plasma-array and 50 in plasma-tricks, so 60 is a change in both.
    const std::string weight = program->name == "plasma-palette" ? "m1=5" : "w1=60";
    const HeadlessShot changed = RunHeadless(program->binary, {"--frames", "3", "--set", weight});
    ASSERT_EQ(changed.run.exit_code, 0) << program->name << changed.run.err;
    ASSERT_TRUE(changed.png) << program->name;
    // This says something only because the run without --set below must equal the same reference;
    // a wrong reference would differ from any frame.
    EXPECT_NE(changed.png->pixels, ScreenAfter(*program, 3)) << program->name;
    EXPECT_EQ(changed.run.err, program->name + ": changed numbers: " + weight + " (not the original)\n");
    // Standard output stays as it is without --set; the mark goes to standard error alone.
    EXPECT_EQ(Lines(changed.run.out), program->Text()) << program->name;

    const HeadlessShot original = RunHeadless(program->binary, {"--frames", "3"});
    ASSERT_TRUE(original.png) << program->name;
    EXPECT_EQ(original.png->pixels, ScreenAfter(*program, 3)) << program->name;
    EXPECT_EQ(original.run.err, "") << program->name;
  }
}

TEST(NumbersEndToEnd, VerboseNamesTheChangedNumbers) {
  const RunResult r = testing_support::Run(
      PlasmaTricks().binary, {"--display=none", "--frames", "2", "-v", "--set", "s3=4", "--set", "w6=-2"});
  EXPECT_EQ(r.exit_code, 0);
  const std::vector<std::string> lines = Lines(r.err);
  ASSERT_EQ(lines.size(), 3u) << r.err;  // the frame form, the numbers, and at the end the numbers again
  EXPECT_EQ(lines[0],
            "plasma-tricks: frame function: plain form, with the numbers as parameters (a number is changed)");
  // w6 is named before s3 although --set gave s3 first: the order is not that of the command line.
  EXPECT_EQ(lines[1], "plasma-tricks: changed numbers: w6=-2 s3=4 (not the original)");
  EXPECT_EQ(lines[2], "plasma-tricks: changed numbers: w6=-2 s3=4 (not the original)");
  // Every program, whatever form PLASMA_VECTOR_FORM asks for: the form that
  // draws a changed number is the plain one.
  for (const ProgramEntry* program : AllPrograms()) {
    const std::string weight = program->name == "plasma-palette" ? "m1=5" : "w1=60";
    for (const char* form : {"avx512", "plain"}) {
      // The program started next inherits this from the test's own environment; it is taken out
      // right after the run so that later runs do not see it.
      setenv("PLASMA_VECTOR_FORM", form, 1);
      const RunResult changed =
          testing_support::Run(program->binary, {"--display=none", "--frames", "1", "-v", "--set", weight});
      unsetenv("PLASMA_VECTOR_FORM");
      const std::vector<std::string> said = Lines(changed.err);
      const std::string line =
          program->name + ": frame function: plain form, with the numbers as parameters (a number is changed)";
      EXPECT_NE(std::find(said.begin(), said.end(), line), said.end()) << form << "\n" << changed.err;
      // The line found above could stand beside a report of another form, so these texts must be
      // absent as well.
      EXPECT_EQ(changed.err.find(" form (of plain"), std::string::npos) << changed.err;
      EXPECT_EQ(changed.err.find("x86-64 steps"), std::string::npos) << changed.err;
    }
  }
  // Set back to its own value, a number is not changed.
  const RunResult back = testing_support::Run(PlasmaTricks().binary,
                                              {"--display=none", "--frames", "2", "--set", "w1=9", "--set", "w1=50"});
  // Of two settings for one name the later holds, and 50 is the default of w1. Changed therefore
  // means different from the default, not named by --set.
  EXPECT_EQ(back.err, "");
}

TEST(NumbersEndToEnd, TheFilesNameTheChangedNumbers) {
  const std::string dir = TempDir();
  const std::string note = "changed numbers: w2=7 (not the original)";
  // Both passes write to the same names, the changed one first, so the second also shows that
  // nothing of the earlier file, its note included, is left.
  for (const bool changed : {true, false}) {
    std::vector<std::string> args = {"--display=none", "--frames", "3", "--screenshot", dir + "/shot.png"};
    if (changed) args.insert(args.end(), {"--set", "w2=7"});
    const RunResult png_run = testing_support::Run(PlasmaFixed().binary, args);
    ASSERT_EQ(png_run.exit_code, 0) << png_run.err;
    // The count of 8 keeps the NUL between keyword and text, where a string made from the bare
    // literal would stop. Comparing the whole list asks for exactly one text chunk, or none.
    EXPECT_EQ(PngTexts(ReadFile(dir + "/shot.png")),
              changed ? std::vector<std::string>{std::string("Comment\0", 8) + note} : std::vector<std::string>{});

    args = {"--display=none", "--frames", "3", "--record", dir + "/film.webp"};
    if (changed) args.insert(args.end(), {"--set", "w2=7"});
    ASSERT_EQ(testing_support::Run(PlasmaFixed().binary, args).exit_code, 0);
    const std::string webp = ReadFile(dir + "/film.webp");
    const auto chunks = WebpChunks(webp);
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks.front().first, "VP8X");
    // Bit 2 (4) flags XMP and bit 1 (2) animation: 4 + 2 = 6 with the note, 2 without.
    EXPECT_EQ(static_cast<int>(chunks.front().second[0]), changed ? 0x06 : 0x02);  // XMP flagged, animation
    // The RIFF size leaves out its own tag and itself, 8 bytes. It has to cover the XMP chunk at
    // the end too, which WebpChunks would not notice, as it goes by the length of the string.
    EXPECT_EQ(Le32(webp, 4), webp.size() - 8);
    int xmp = 0;
    for (const auto& [tag, data] : chunks) {
      if (tag != "XMP ") continue;
      ++xmp;
      EXPECT_NE(data.find("<rdf:li xml:lang=\"x-default\">" + note + "</rdf:li>"), std::string::npos) << data;
    }
    // Without the count, a file with no XMP chunk would pass the loop unchecked.
    EXPECT_EQ(xmp, changed ? 1 : 0);
    EXPECT_EQ(chunks.back().first, changed ? "XMP " : "ANMF");

    // A GIF: a comment extension (21h FEh, one sub-block of the note) just
    // before the trailer.
    args = {"--display=none", "--frames", "3", "--record", dir + "/film.gif"};
    if (changed) args.insert(args.end(), {"--set", "w2=7"});
    ASSERT_EQ(testing_support::Run(PlasmaFixed().binary, args).exit_code, 0);
    const std::string gif = ReadFile(dir + "/film.gif");
    // The note is 40 characters, so the size byte is 28h and one sub-block, which holds up to 255,
    // is enough. The NUL ends the sub-blocks and the semicolon is the GIF trailer; the NUL is
    // added as a character because inside a literal it would cut the string short.
    const std::string comment = std::string("\x21\xFE") + static_cast<char>(note.size()) + note + '\0' + ';';
    EXPECT_EQ(gif.ends_with(comment), changed);
    // The check of the ending would also be false for a note elsewhere in the file; this one rules
    // that out for the unchanged run.
    EXPECT_EQ(gif.find(note) != std::string::npos, changed);

#ifdef PLASMA_TEST_MP4
    args = {"--display=none", "--frames", "3", "--record", dir + "/film.mp4"};
    if (changed) args.insert(args.end(), {"--set", "w2=7"});
    ASSERT_EQ(testing_support::Run(PlasmaFixed().binary, args).exit_code, 0);
    const std::string mp4 = ReadFile(dir + "/film.mp4");
    // The file is searched as raw bytes, not parsed: the note, then the tag that marks a comment.
    EXPECT_EQ(mp4.find(note) != std::string::npos, changed);
    // The literal is split because a hex escape takes in every hex digit that follows, and the c
    // of "cmt" is one.
    EXPECT_EQ(mp4.find("\xA9"
                       "cmt") != std::string::npos,
              changed);
#endif
  }
}

}  // namespace
}  // namespace testing_support

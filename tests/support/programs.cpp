/*
 * Holds the text expected of the four programs and redraws their frames inside the test process,
 * by calling each program's own table builder and drawing function. Every entry is a single static
 * object handed out by reference. FrameSequence tells the programs apart by the address of that
 * object, not by its name, so a copy of an entry would match none of them and nothing would be
 * drawn. ScreenAfter runs a fresh FrameSequence up to the frame asked for.
 */
#include "tests/support/programs.h"

#include "contact_address.h"
#include "plasma-array/plasma_array.h"
#include "plasma-fixed/plasma_fixed.h"
#include "plasma-palette/plasma_palette.h"
#include "plasma-tricks/plasma_tricks.h"
#include "video/video.h"

namespace testing_support {
namespace {

std::string ContactLine() { return "comments " + std::string(ContactAddress) + " is the place to write."; }

}  // namespace

// For plasma-array this gives 4 + 4 = 8 lines. For plasma-palette both lists are empty, and so is
// the result: the program is expected to write nothing.
std::vector<std::string> ProgramEntry::Text() const {
  std::vector<std::string> lines = intro;
  lines.insert(lines.end(), closing.begin(), closing.end());
  return lines;
}

const ProgramEntry& PlasmaArray() {
  static const ProgramEntry entry{
      "plasma-array",
      PLASMA_ARRAY_BIN,
      {
          "This program will only do one thing :(.",
          "It will our plasma in realtime uintil you press a key.",
          "Change the numbers have a play thats what its here for.",
          "This program will be faster though because it uses arrays",
      },
      {
          "I'm gonna say this again because it's evident in this program a lot",
          "This code is sloooow do not write to me saying that, I know.",
          "Write to me if you code any plasma's though and I'll send you some",
          ContactLine(),
      },
      "\n  Any key at the prompt starts the animation; any key stops it.\n",
  };
  return entry;
}

const ProgramEntry& PlasmaFixed() {
  static const ProgramEntry entry{
      "plasma-fixed",
      PLASMA_FIXED_BIN,
      {
          "This program will only do one thing :(.",
          "It will our plasma in realtime uintil you press a key.",
          "Change the numbers have a play thats what its here for.",
          "This program will be faster though because it uses arrays",
          "This one uses fixed point and it will be even faster",
      },
      {
          "I'm gonna say this again because it's evident in this program a lot",
          "This code is sloooow do not write to me saying that, I know.",
          "Write to me if you code any plasma's though and I'll send you some",
          ContactLine(),
      },
      "\n  Any key at the prompt starts the animation; any key stops it.\n",
  };
  return entry;
}

const ProgramEntry& PlasmaTricks() {
  // The second line has "until" here but "uintil" in the two entries above. The checks compare
  // whole lines, so the difference matters.
  static const ProgramEntry entry{
      "plasma-tricks",
      PLASMA_TRICKS_BIN,
      {
          "This program will only do one thing :(.",
          "It will our plasma in realtime until you press a key.",
          "Change the numbers have a play thats what its here for.",
          "This program will be faster though because it uses arrays",
          "This one uses fixed point and it will be even faster",
          "This uses all the tricks (well most anyway) that I know and is fastest yet",
      },
      {
          "I'm gonna say this again because it's evident in this program a lot",
          "This code is sloooow do not write to me saying that, I know.",
          "Write to me if you code any plasma's though and I'll send you some",
          ContactLine(),
      },
      "\n  Any key at the prompt starts the animation; any key stops it.\n",
  };
  return entry;
}

const ProgramEntry& PlasmaPalette() {
  // The empty introduction is also what makes reads_queue() false. The help text is matched as a
  // fragment, which is why it can stop in the middle of a sentence.
  static const ProgramEntry entry{"plasma-palette",
                                  PLASMA_PALETTE_BIN,
                                  {},
                                  {},
                                  "\n  Esc stops the program (it reads the keyboard port once a frame; a tap\n"};
  return entry;
}

const std::vector<const ProgramEntry*>& AllPrograms() {
  static const std::vector<const ProgramEntry*> all{&PlasmaArray(), &PlasmaFixed(), &PlasmaTricks(), &PlasmaPalette()};
  return all;
}

const std::vector<const ProgramEntry*>& QueuePrograms() {
  static const std::vector<const ProgramEntry*> three{&PlasmaArray(), &PlasmaFixed(), &PlasmaTricks()};
  return three;
}

// Room for every program's table, though a sequence fills only its own. Defining the struct here
// keeps the programs' headers out of programs.h. palette_state and surface live on from one frame
// to the next.
struct FrameSequence::Tables {
  plasma_array::SineTableType array{};
  plasma_fixed::SineTableType fixed{};
  plasma_tricks::SineTableType tricks{};
  plasma_palette::SineTableType palette{};
  plasma_palette::LoopState palette_state;
  pc::Surface surface{};
};

FrameSequence::FrameSequence(const ProgramEntry& program, std::uint8_t port)
    : tables_(std::make_unique<Tables>()), program_(program), port_(port), screen_(pc::kScreenBytes, 0) {
  InitVideo();
  // At most one of these four comparisons holds; the other tables stay zeroed.
  if (&program_ == &PlasmaArray()) tables_->array = plasma_array::BuildSineTable();
  if (&program_ == &PlasmaFixed()) tables_->fixed = plasma_fixed::BuildSineTable();
  if (&program_ == &PlasmaTricks()) tables_->tricks = plasma_tricks::BuildSineTable();
  if (&program_ == &PlasmaPalette()) tables_->palette = plasma_palette::BuildSineTable();
}

// Defaulted here and not in the header, because unique_ptr needs the complete Tables type to
// delete it.
FrameSequence::~FrameSequence() = default;

// The reference is to screen_, which the next call overwrites, so a caller that wants to keep a
// frame must copy it.
const std::vector<std::uint8_t>& FrameSequence::Next() {
  ++frame_;
  // The frame counters are 16 bits wide and wrap.
  const auto f16 = static_cast<std::uint16_t>(frame_);
  pc::Surface& s = tables_->surface;
  // The first two programs take the counter as signed and plasma-tricks as unsigned: frame 32768
  // is -32768 for the former and 32768 for the latter. At frame 65536 all three get 0.
  if (&program_ == &PlasmaArray()) plasma_array::DrawFrame(tables_->array, static_cast<std::int16_t>(f16), s);
  if (&program_ == &PlasmaFixed()) plasma_fixed::DrawFrame(tables_->fixed, static_cast<std::int16_t>(f16), s);
  if (&program_ == &PlasmaTricks()) plasma_tricks::DrawFrame(tables_->tricks, f16, s);
  // No frame number is passed: the position is carried in palette_state, so a frame can be reached
  // only by stepping through those before it.
  if (&program_ == &PlasmaPalette()) plasma_palette::Step(tables_->palette, tables_->palette_state, port_, s);
  screen_.assign(s.begin(), s.end());
  return screen_;
}

std::vector<std::uint8_t> ScreenAfter(const ProgramEntry& program, int frames, std::uint8_t port) {
  FrameSequence sequence(program, port);
  std::vector<std::uint8_t> screen(pc::kScreenBytes, 0);
  // Each pass copies the new frame over the last. With frames = 3, Next() runs three times and the
  // third picture is returned; with 0 the zeroed screen is.
  for (int k = 0; k < frames; ++k) screen = sequence.Next();
  return screen;
}

}  // namespace testing_support

/*
 * Checks the option parser and the help and version texts against exact expected values. Most
 * tests go through one helper, which hands back either filled options or an empty optional plus a
 * message. Accepted command lines are compared field by field, rejected ones by the whole error
 * text, and the help by substrings, so a change of wording in the options code has to be repeated
 * here. The tests share no state and can run in any order.
 */
#include "platform/host/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace pc {
namespace {

// Callers that don't look at the message get a throwaway string, so ParseOptions receives a valid
// pointer either way. The views in args point at string literals throughout these tests, so what
// they refer to outlives the call.
std::optional<HostOptions> Parse(std::vector<std::string_view> args, std::string* error = nullptr) {
  std::string ignored;
  return ParseOptions(args, error ? error : &ignored);
}

TEST(Options, NoneGiveTheDefaults) {
  auto o = Parse({});
  // ASSERT rather than EXPECT, because the lines below dereference the optional and must not run
  // when it is empty.
  ASSERT_TRUE(o);
  EXPECT_EQ(o->display, Display::kAuto);
  EXPECT_FALSE(o->keys);
  EXPECT_FALSE(o->frames);
  EXPECT_FALSE(o->fps);
  EXPECT_EQ(o->scale, 3);
  // The scale field holds 3 even when nothing was typed, so only this flag can tell the default
  // from an explicit --scale 3.
  EXPECT_FALSE(o->scale_given);
  EXPECT_EQ(o->aspect, Aspect::kCrt);
  EXPECT_FALSE(o->fullscreen);
  EXPECT_EQ(o->terminal_graphics, TerminalGraphics::kAuto);
  EXPECT_FALSE(o->verbose);
  EXPECT_TRUE(o->screenshot.empty());
  EXPECT_TRUE(o->record.empty());
  EXPECT_EQ(o->capture_aspect, CaptureAspect::kExact);
  // Stays empty instead of holding a default format, so that code reading it can see that none was
  // chosen.
  EXPECT_FALSE(o->record_format);
}

// Each option is also tried without the other, to show that setting one leaves the other at its
// default: --record-format=webp alone still expects kExact, and --capture-aspect=crt alone expects
// no format.
TEST(Options, TheShapeOfCapturesAndTheFormatOfTheHotKey) {
  struct Case {
    std::vector<std::string_view> args;
    CaptureAspect aspect;
    std::optional<CaptureFormat> format;
  };
  const Case cases[] = {
      {{"--capture-aspect=crt"}, CaptureAspect::kCrt, std::nullopt},
      {{"--capture-aspect", "4:3", "--record-format", "gif"}, CaptureAspect::kCrt, CaptureFormat::kGif},
      {{"--capture-aspect=exact", "--record-format=mp4"}, CaptureAspect::kExact, CaptureFormat::kMp4},
      {{"--record-format=webp"}, CaptureAspect::kExact, CaptureFormat::kWebp},
  };
  for (const Case& c : cases) {
    auto o = Parse(c.args);
    // Every case has at least one argument, so args[0] is valid as the label of a failure.
    ASSERT_TRUE(o) << c.args[0];
    EXPECT_EQ(o->capture_aspect, c.aspect) << c.args[0];
    EXPECT_EQ(o->record_format, c.format) << c.args[0];
  }
  // The pixel shape of the window and the terminal, by either name.
  const std::pair<std::vector<std::string_view>, Aspect> shapes[] = {
      {{"--aspect=crt"}, Aspect::kCrt},
      {{"--aspect", "4:3"}, Aspect::kCrt},
      {{"--aspect=4:3"}, Aspect::kCrt},
      {{"--aspect=square"}, Aspect::kSquare},
      {{"--aspect=square", "--aspect=4:3"}, Aspect::kCrt}};
  // The last entry gives the option twice and the later value wins: square, then 4:3, ends as
  // kCrt.
  for (const auto& [args, aspect] : shapes) {
    auto o = Parse(args);
    ASSERT_TRUE(o) << args.back();
    EXPECT_EQ(o->aspect, aspect) << args.back();
  }
}

TEST(Options, TakeValuesJoinedOrSeparate) {
  // Mixes --name=value with --name value on one line. In the separate form the parser has to
  // consume the next argument too, or the 12 after --frames would be refused as an unexpected
  // argument.
  auto o = Parse({"--display=none", "--frames", "12", "--fps=0", "--scale", "16", "--aspect=square", "--screenshot",
                  "a.png", "--record=b.gif", "--fullscreen", "--keys", "F1,a"});
  ASSERT_TRUE(o);
  EXPECT_EQ(o->display, Display::kNone);
  EXPECT_EQ(o->frames, 12u);
  EXPECT_EQ(o->fps, 0);
  // 16 is the upper end of the accepted range of 1 to 16; the test of bad options tries 0, just
  // below the lower end.
  EXPECT_EQ(o->scale, 16);
  EXPECT_TRUE(o->scale_given);
  EXPECT_EQ(o->aspect, Aspect::kSquare);
  EXPECT_EQ(o->screenshot, "a.png");
  EXPECT_EQ(o->record, "b.gif");
  EXPECT_TRUE(o->fullscreen);
  ASSERT_TRUE(o->keys);
  // F1 and a each give a press and a release, so 2 + 2 events. An A in place of a would make 6,
  // since Shift is pressed and released around it.
  EXPECT_EQ(o->keys->size(), 4u);
  EXPECT_TRUE(Parse({"-h"})->help);
  EXPECT_TRUE(Parse({"--version"})->version);
  EXPECT_FALSE(Parse({"--help"})->version);
  // An empty list types nothing, not even the headless Enter.
  auto none = Parse({"--keys="});
  // A list that is present but empty differs from no list at all. ParseKeyList rejects an empty
  // string, because the single name it finds there is empty, so an empty value can't simply be
  // passed on to it.
  ASSERT_TRUE(none && none->keys);
  EXPECT_TRUE(none->keys->empty());
  // This is 2^64 - 1, the largest 64-bit unsigned number; one more is refused in the test of bad
  // options.
  EXPECT_EQ(Parse({"--frames", "18446744073709551615"})->frames, 18446744073709551615u);
  EXPECT_EQ(Parse({"--fps", "10000"})->fps, 10000);
  const std::pair<std::string_view, TerminalGraphics> graphics[] = {
      {"auto", TerminalGraphics::kAuto},         {"kitty", TerminalGraphics::kKitty},
      {"sixel", TerminalGraphics::kSixel},       {"sextant", TerminalGraphics::kSextant},
      {"quadrant", TerminalGraphics::kQuadrant}, {"half", TerminalGraphics::kHalf}};
  for (auto [name, mode] : graphics) {
    EXPECT_EQ(Parse({"--terminal-graphics", name})->terminal_graphics, mode) << name;
  }
  EXPECT_EQ(Parse({"--terminal-graphics=sixel"})->terminal_graphics, TerminalGraphics::kSixel);
  EXPECT_TRUE(Parse({"-v"})->verbose);
  EXPECT_TRUE(Parse({"--verbose"})->verbose);
  EXPECT_TRUE(Parse({"--paused"})->paused);
  EXPECT_FALSE(Parse({})->paused);
  EXPECT_TRUE(Parse({"--pause-on-focus-loss"})->pause_on_focus_loss);
  // The two names begin alike, so this makes sure that the shorter one doesn't switch on the
  // longer one.
  EXPECT_FALSE(Parse({"--paused"})->pause_on_focus_loss);
  EXPECT_EQ(Parse({"--capture-dir", "shots"})->capture_dir, "shots");
  EXPECT_EQ(Parse({"--capture-dir=/tmp/x"})->capture_dir, "/tmp/x");
  EXPECT_EQ(Parse({})->capture_dir, "");
  // The settings in order, each checked against the program's numbers later.
  EXPECT_EQ(Parse({"--set", "w1=3", "--set=w2=-4", "--set", "w1=5"})->settings,
            (std::vector<std::string>{"w1=3", "w2=-4", "w1=5"}));
  EXPECT_TRUE(Parse({})->settings.empty());
  EXPECT_TRUE(Parse({"--numbers"})->list_numbers);
  EXPECT_FALSE(Parse({})->list_numbers);
}

// Compares whole messages, so the quoted value, the option name and the expected range are all
// fixed by the table.
TEST(Options, BadOnesAreNamedInOneLine) {
  struct Case {
    std::vector<std::string_view> args;
    const char* error;
  };
  // A missing value and an empty one are different errors: --capture-dir alone needs a value,
  // while --capture-dir= has an invalid one. A value may start with a dash, so the -1 after
  // --frames is read as its value and not as another option. 18446744073709551616 is 2^64 and must
  // be refused, not wrapped round to 0. In a,Nope the first key is good, and only the bad name is
  // quoted.
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"extra"}, "unexpected argument 'extra': the program takes none"},
      {{"--frames"}, "option '--frames' needs a value"},
      {{"--frames", "-1"}, "invalid value '-1' for --frames (expected a whole number of frames)"},
      {{"--frames=1x"}, "invalid value '1x' for --frames (expected a whole number of frames)"},
      {{"--frames=18446744073709551616"},
       "invalid value '18446744073709551616' for --frames (expected a whole number of frames)"},
      {{"--fps=-1"}, "invalid value '-1' for --fps (expected 0 to 10000)"},
      {{"--fps=10001"}, "invalid value '10001' for --fps (expected 0 to 10000)"},
      {{"--scale=0"}, "invalid value '0' for --scale (expected 1 to 16)"},
      {{"--scale="}, "invalid value '' for --scale (expected 1 to 16)"},
      {{"--display=tv"}, "invalid value 'tv' for --display (expected auto, none, terminal or window)"},
      {{"--aspect", "wide"}, "invalid value 'wide' for --aspect (expected crt or square)"},
      {{"--capture-aspect=square"}, "invalid value 'square' for --capture-aspect (expected exact or crt)"},
      {{"--record-format", "png"}, "invalid value 'png' for --record-format (expected webp, gif or mp4)"},
      {{"--record-format"}, "option '--record-format' needs a value"},
      {{"--screenshot="}, "invalid value '' for --screenshot (expected a file name)"},
      {{"--fullscreen=yes"}, "option '--fullscreen' takes no value"},
      {{"--terminal-graphics=iterm"},
       "invalid value 'iterm' for --terminal-graphics (expected auto, kitty, sixel, sextant, quadrant or half)"},
      {{"--verbose=1"}, "option '--verbose' takes no value"},
      {{"--paused=yes"}, "option '--paused' takes no value"},
      {{"--pause-on-focus-loss=1"}, "option '--pause-on-focus-loss' takes no value"},
      {{"--capture-dir="}, "invalid value '' for --capture-dir (expected a folder)"},
      {{"--capture-dir"}, "option '--capture-dir' needs a value"},
      {{"--version=2"}, "option '--version' takes no value"},
      {{"--keys", "a,Nope"}, "unknown key 'Nope' in --keys (see --help for the key names)"},
      {{"--set"}, "option '--set' needs a value"},
      {{"--set", "w1"}, "invalid value 'w1' for --set (expected NAME=VALUE, one of --numbers)"},
      {{"--numbers=w1"}, "option '--numbers' takes no value"},
  };
  for (const Case& c : cases) {
    // A new string for each case, so a message left by the case before can't satisfy the
    // comparison.
    std::string error;
    EXPECT_FALSE(Parse(c.args, &error)) << c.error;
    EXPECT_EQ(error, c.error);
    // Still runs when the comparison above fails, because EXPECT doesn't end the test.
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

TEST(Options, HelpNamesEveryOptionInEightyColumns) {
  const std::string help = HelpText("plasma-x", "A summary.");
  // Entries with a value part, such as --capture-dir DIR, also fix how the help writes that value.
  for (const char* option : {"--display",
                             "--keys",
                             "--frames",
                             "--screenshot",
                             "--record",
                             "--fps",
                             "--scale",
                             "--aspect",
                             "--capture-aspect=exact|crt",
                             "--record-format=webp|gif|mp4",
                             "--fullscreen",
                             "--terminal-graphics",
                             "--verbose",
                             "--help",
                             "--version",
                             "--paused",
                             "--pause-on-focus-loss",
                             "--capture-dir DIR",
                             "--set NAME=VALUE",
                             "--numbers"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  // Searching backwards from position 0 can only match at the very start, which makes this a
  // prefix test.
  EXPECT_EQ(help.rfind("Usage: plasma-x", 0), 0u);
  std::size_t start = 0;
  while (start < help.size()) {
    const std::size_t end = help.find('\n', start);
    // The newline itself isn't counted, so a line may hold exactly 80 characters. A last line
    // without a newline is measured up to the end of the text.
    EXPECT_LE((end == std::string::npos ? help.size() : end) - start, 80u);
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

TEST(Options, HelpListsTheKeysOfEveryDisplay) {
  const std::string help = HelpText("plasma-x", "A summary.");
  // Each line is looked up on its own, with its indent and newline. This fixes the wording and the
  // line breaks, but not the order of the lines.
  for (const char* line : {
           "  Any key at the prompt starts the animation; any key stops it.\n",
           "  Window:   Alt+Enter or F11 toggles full screen. Ctrl+F5 saves a screenshot,\n",
           "            Ctrl+F6 starts or stops a recording (WebP, or --record-format):\n",
           "            files named after the program and the time, in the capture\n",
           "            folders (see --capture-dir).\n",
           "            Pause or Ctrl+F7 pauses and goes on, Ctrl+F8 steps one frame,\n",
           "            Ctrl+F2 slower, Ctrl+F3 faster (1, 2, 5, 10, 17, 35, 70, 140,\n",
           "            280 frames a second, unpaced), Ctrl+F4 the starting speed,\n",
           "            Ctrl+F9 restarts the program. Ctrl+Shift+F1 picks the next of\n",
           "            its numbers, Ctrl+Shift+F2 and F3 change it down and up (see\n",
           "            --numbers). None of these reach it.\n",
           "            Ctrl+F5 and Ctrl+F6 capture, Ctrl+F7 pauses and goes on,\n",
           "            Ctrl+F8 steps one frame, Ctrl+F2 slower, Ctrl+F3 faster, Ctrl+F4\n",
           "            the starting speed, Ctrl+F9 restarts, Ctrl+Shift+F1, F2 and F3\n",
           "            pick and change a number (in terminals that send Ctrl with\n",
           "            function keys). What a key did shows for a moment in the\n",
           "            bottom line, where the picture leaves it free.\n",
           "  Web page: the window's keys and buttons; a hidden tab is paused, and\n",
           "            with 'pause out of focus' a page that loses the focus.\n",
           "  Terminal: Ctrl+C is a key for the program, as on a PC (it ends the\n",
           "            animation); Ctrl+C three times in a row stops the program.\n",
           "            Ctrl+Z suspends it (fg resumes).\n",
           "  Headless: Ctrl+C stops the program.\n",
       }) {
    EXPECT_NE(help.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(help.find("Esc stops"), std::string::npos);

  // The program that reads the port says that Esc, and Esc only, stops it.
  const std::string esc = HelpText("plasma-x", "A summary.", StopKey::kEsc);
  // Both lines are in one literal, so they must also follow each other directly.
  EXPECT_NE(esc.find("  Esc stops the program (it reads the keyboard port once a frame; a tap\n"
                     "  shorter than a frame can be missed). Other keys do nothing.\n"),
            std::string::npos)
      << esc;
  // The search is case-sensitive, so the words "like any key but Esc" in the terminal part below
  // don't count as a match.
  EXPECT_EQ(esc.find("Any key"), std::string::npos);
  // The capture keys belong to the window and not to the program, so they are listed for either
  // stop key.
  EXPECT_NE(esc.find("Ctrl+F6 starts or stops a recording"), std::string::npos);
  // Ctrl+C in a terminal is a key like the others for it: it does not end
  // its animation, three in a row still stop the program.
  EXPECT_NE(esc.find("  Terminal: Ctrl+C is a key for the program, as on a PC (it does nothing\n"
                     "            here, like any key but Esc); Ctrl+C three times in a row stops\n"
                     "            the program.\n"
                     "            Ctrl+Z suspends it (fg resumes).\n"),
            std::string::npos)
      << esc;
  // The default text says that Ctrl+C "ends the animation"; no part of that may remain in this
  // variant.
  EXPECT_EQ(esc.find("ends the"), std::string::npos) << esc;
}

TEST(Options, VersionNamesTheProgramAndTheProject) {
  // One side has to be a std::string for + to join the pieces, as two literals can't be added.
  EXPECT_EQ(VersionLine("plasma-x"), std::string("plasma-x (plasma) ") + PLASMA_TEST_PROJECT_VERSION);
  // An empty version on both sides would pass the comparison above; requiring a dot rules that
  // out.
  EXPECT_TRUE(std::string_view(PLASMA_TEST_PROJECT_VERSION).find('.') != std::string_view::npos);
}

}  // namespace
}  // namespace pc

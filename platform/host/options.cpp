/*
 * Turns the host's command line into a HostOptions and builds the help and version texts.
 * ParseOptions walks the arguments once from left to right, splits each into a name and a value,
 * and fills the options field by field, so a repeated option replaces its earlier value, while
 * --set adds to a list. Conflicts between options are looked at only after the last argument.
 * Failure travels back as an empty optional, or as false, with the reason in *error; nothing is
 * printed here. TakeScreensaverWindow must run on options already parsed, since it gives way to
 * what the command line chose.
 */
#include "platform/host/options.h"

#include <charconv>
#include <limits>

#include "version.h"

namespace pc {
namespace {

// Reads the whole text as a decimal number from 0 to max, both included. from_chars skips no
// blanks and takes no plus sign, and the comparison with end refuses anything left over. With a
// max of 10000, "70" gives 70, while "70fps", " 70", "-1" and "10001" give nothing.
template <typename T>
std::optional<T> ParseNumber(std::string_view text, T max) {
  T value{};
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // A number too large for T is caught by ec, not by max. The test against T{} matters for int,
  // where from_chars accepts a minus sign; for an unsigned T it refuses the sign itself.
  if (text.empty() || ec != std::errc{} || ptr != end || value < T{} || value > max) return std::nullopt;
  return value;
}

}  // namespace

// Shared by --window-id and XSCREENSAVER_WINDOW, so both accept the same forms: "0x1e00007" and
// "31457287" name the same window.
std::optional<std::uint64_t> ParseWindowId(std::string_view text) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    // from_chars knows no 0x prefix, even in base 16: it would read the 0 and stop at the x. A
    // bare "0x" leaves an empty text, which is refused below. Without the prefix the base stays
    // 10, so "1e00007" stops at the e and is refused as well.
    text.remove_prefix(2);
    base = 16;
  }
  std::uint64_t value = 0;
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
  // X numbers its windows in 29 bits; 0 is no window.
  if (text.empty() || ec != std::errc{} || ptr != end || value == 0 || value > 0x1FFFFFFFu) return std::nullopt;
  return value;
}

bool TakeScreensaverWindow(HostOptions* options, const char* variable, std::string* error) {
  // Having nothing to take counts as success. This test comes before the parsing, so a malformed
  // variable is no error when the command line already names a window or a display. --display=auto
  // looks the same as no --display here, and lets the variable in.
  if (!variable || !*variable || options->window_id || options->display != Display::kAuto) return true;
  const auto id = ParseWindowId(variable);
  if (!id) {
    *error = "XSCREENSAVER_WINDOW='" + std::string(variable) + "' is not a window number";
    return false;
  }
  options->window_id = id;
  return true;
}

std::optional<HostOptions> ParseOptions(std::span<const std::string_view> args, std::string* error) {
  HostOptions o;
  // The index is needed because take_value moves it on when an option's value is the next
  // argument.
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    std::string_view name = arg, value;
    bool has_value = false;
    // Only the first '=' splits, so "--set=NAME=5" gives the name "--set" and the value "NAME=5".
    // Short options are not split: "-v=1" stays whole and ends as an unknown option.
    if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      has_value = true;
    }
    // Returns nullopt so that a branch can set the error and leave the function in one statement.
    auto fail = [&](std::string message) {
      *error = std::move(message);
      return std::nullopt;
    };
    // For options without a value: false, with the error set, for a form such as "--paused=1".
    // Even an empty value, "--paused=", is refused, since has_value records the '=' and not the
    // text after it.
    auto flag = [&]() -> bool {
      if (has_value) *error = "option '" + std::string(name) + "' takes no value";
      return !has_value;
    };
    // Makes value ready for the options that need one. A value after '=' wins, even an empty one;
    // otherwise the next argument is taken whatever it looks like, a leading dash included.
    auto take_value = [&]() -> bool {
      if (has_value) return true;
      if (i + 1 >= args.size()) {
        *error = "option '" + std::string(name) + "' needs a value";
        return false;
      }
      // Moving i past the value keeps the loop from reading it again as an option.
      value = args[++i];
      return true;
    };
    auto bad_value = [&](std::string_view expected) {
      return fail("invalid value '" + std::string(value) + "' for " + std::string(name) + " (expected " +
                  std::string(expected) + ")");
    };

    if (name == "--help" || name == "-h") {
      if (!flag()) return std::nullopt;
      // Only noted, not acted on: the arguments after it are still parsed, and a bad one among
      // them makes the whole call fail.
      o.help = true;
    } else if (name == "--version") {
      if (!flag()) return std::nullopt;
      o.version = true;
    } else if (name == "--display") {
      if (!take_value()) return std::nullopt;
      if (value == "auto") o.display = Display::kAuto;
      else if (value == "none") o.display = Display::kNone;
      else if (value == "terminal") o.display = Display::kTerminal;
      else if (value == "window") o.display = Display::kWindow;
      else return bad_value("auto, none, terminal or window");
    } else if (name == "--keys") {
      if (!take_value()) return std::nullopt;
      if (value.empty()) {  // type nothing at all
        // An empty list that is set differs from an unset one, which stands for the backend's
        // default keys. The continue keeps the empty text away from ParseKeyList.
        o.keys.emplace();
        continue;
      }
      std::string bad;
      auto keys = ParseKeyList(value, &bad);
      if (!keys) return fail("unknown key '" + bad + "' in --keys (see --help for the key names)");
      o.keys = std::move(*keys);
    } else if (name == "--frames") {
      if (!take_value()) return std::nullopt;
      // With the type's own maximum as the limit, only overflow bounds the count; 0 is accepted.
      auto n = ParseNumber<std::uint64_t>(value, std::numeric_limits<std::uint64_t>::max());
      if (!n) return bad_value("a whole number of frames");
      o.frames = *n;
    } else if (name == "--screenshot") {
      if (!take_value()) return std::nullopt;
      if (value.empty()) return bad_value("a file name");
      o.screenshot = std::string(value);
    } else if (name == "--record") {
      if (!take_value()) return std::nullopt;
      if (value.empty()) return bad_value("a file name");
      o.record = std::string(value);
    } else if (name == "--capture-dir") {
      if (!take_value()) return std::nullopt;
      if (value.empty()) return bad_value("a folder");
      o.capture_dir = std::string(value);
    } else if (name == "--paused") {
      if (!flag()) return std::nullopt;
      o.paused = true;
    } else if (name == "--pause-on-focus-loss") {
      if (!flag()) return std::nullopt;
      o.pause_on_focus_loss = true;
    } else if (name == "--fps") {
      if (!take_value()) return std::nullopt;
      auto n = ParseNumber<int>(value, kMaxFps);
      if (!n) return bad_value("0 to " + std::to_string(kMaxFps));
      o.fps = *n;
    } else if (name == "--scale") {
      if (!take_value()) return std::nullopt;
      auto n = ParseNumber<int>(value, kMaxScale);
      // ParseNumber lets 0 through, which --fps needs for an unpaced run, so the lower limit of 1
      // is tested here.
      if (!n || *n < 1) return bad_value("1 to " + std::to_string(kMaxScale));
      o.scale = *n;
      // Tells an explicit "--scale 3" from the default, which has the same value.
      o.scale_given = true;
    } else if (name == "--aspect") {
      if (!take_value()) return std::nullopt;
      if (value == "crt" || value == "4:3") o.aspect = Aspect::kCrt;
      else if (value == "square") o.aspect = Aspect::kSquare;
      else return bad_value("crt or square");
    } else if (name == "--capture-aspect") {
      if (!take_value()) return std::nullopt;
      if (value == "exact") o.capture_aspect = CaptureAspect::kExact;
      else if (value == "crt" || value == "4:3") o.capture_aspect = CaptureAspect::kCrt;
      else return bad_value("exact or crt");
    } else if (name == "--record-format") {
      if (!take_value()) return std::nullopt;
      if (value == "webp") o.record_format = CaptureFormat::kWebp;
      else if (value == "gif") o.record_format = CaptureFormat::kGif;
      else if (value == "mp4") o.record_format = CaptureFormat::kMp4;
      else return bad_value("webp, gif or mp4");
    } else if (name == "--terminal-graphics") {
      if (!take_value()) return std::nullopt;
      if (value == "auto") o.terminal_graphics = TerminalGraphics::kAuto;
      else if (value == "kitty") o.terminal_graphics = TerminalGraphics::kKitty;
      else if (value == "sixel") o.terminal_graphics = TerminalGraphics::kSixel;
      else if (value == "sextant") o.terminal_graphics = TerminalGraphics::kSextant;
      else if (value == "quadrant") o.terminal_graphics = TerminalGraphics::kQuadrant;
      else if (value == "half") o.terminal_graphics = TerminalGraphics::kHalf;
      else return bad_value("auto, kitty, sixel, sextant, quadrant or half");
    } else if (name == "--verbose" || name == "-v") {
      if (!flag()) return std::nullopt;
      o.verbose = true;
    } else if (name == "--fullscreen") {
      if (!flag()) return std::nullopt;
      o.fullscreen = true;
    } else if (name == "--window-id") {
      if (!take_value()) return std::nullopt;
      const auto id = ParseWindowId(value);
      if (!id) return bad_value("an X window number, decimal or 0x hexadecimal");
      o.window_id = id;
    } else if (name == "--set") {
      if (!take_value()) return std::nullopt;
      // Only the form is checked, as the program's list of numbers is not known here; even "=5"
      // passes. The entries keep their order and their duplicates.
      if (value.find('=') == std::string_view::npos) return bad_value("NAME=VALUE, one of --numbers");
      o.settings.emplace_back(value);
    } else if (name == "--numbers") {
      if (!flag()) return std::nullopt;
      o.list_numbers = true;
    } else if (name == "--root") {
      if (!flag()) return std::nullopt;
      o.root = true;
    } else if (!arg.starts_with("-") || arg == "-") {
      // An empty argument and a lone "-" end here too, not among the unknown options.
      return fail("unexpected argument '" + std::string(arg) + "': the program takes none");
    } else {
      // Quotes the whole argument, with any value after '=', as the user typed it.
      return fail("unknown option '" + std::string(arg) + "'");
    }
  }
  // Tested after the loop so that the order of the options does not matter: "--root
  // --display=none" and "--display=none --root" both fail. Auto and window go with either option.
  // When both --root and --window-id are given, the message names --root.
  if (IntoOtherWindow(o) && (o.display == Display::kNone || o.display == Display::kTerminal)) {
    *error = std::string(o.root ? "--root" : "--window-id") +
             " draws into an X window, not with --display=" + (o.display == Display::kNone ? "none" : "terminal");
    return std::nullopt;
  }
  return o;
}

// The key names come from NamedKeys, but the rest is fixed text: a new option, choice or default,
// such as the scale of 3, has to be changed here by hand as well as in the parser or HostOptions.
std::string HelpText(std::string_view program, std::string_view summary, StopKey stop) {
  std::string keys;
  // Wrap the key names under the option column.
  std::size_t column = 43;
  for (auto k : NamedKeys()) {
    if (!keys.empty()) keys += ",";
    // The extra 1 is room for the comma after the name. At column 70 a name of 8 letters gives 79
    // and stays on the line; one of 9 gives 80 and wraps. The comma of the name before is already
    // written, so it ends the old line, and the new one starts after 22 blanks, hence column 22.
    if (column + k.size() + 1 > 79) {
      keys += "\n                      ";
      column = 22;
    } else if (!keys.empty()) {
      keys += " ";
      ++column;
    }
    keys += k;
    column += k.size() + 1;
  }
  std::string text;
  text += "Usage: " + std::string(program) + " [OPTION]...\n";
  text += std::string(summary) + "\n\n";
  text +=
      "The program itself takes no arguments; these options set up the emulated PC.\n"
      "With none, it runs exactly as it always did.\n\n"
      "Options:\n"
      "  --display=MODE      auto (default), none (headless), terminal or window\n"
      "  --keys LIST         keys typed before the program starts, comma-separated:\n"
      "                      single characters, or " +
      keys +
      "\n"
      "                      (headless without --keys: one Enter; --keys= types none)\n"
      "  --frames N          once N frames are complete, type the stop key\n"
      "                      (Space, or Esc held for the port-reading program)\n"
      "  --screenshot FILE   on leaving graphics mode, save the last frame (.png)\n"
      "  --record FILE       record every completed frame: .webp or .gif (exact,\n"
      "                      animated), .mp4 (H.264 video, 1600 x 1200)\n"
      "  --capture-aspect=exact|crt\n"
      "                      screenshots and recordings as the exact 320 x 200\n"
      "                      (default), or 4:3 by whole pixels (5 x 6 each)\n"
      "  --record-format=webp|gif|mp4\n"
      "                      what the recording hot key writes (default webp)\n"
      "  --fps N             frames a second to start at, 0 for unpaced (default 70;\n"
      "                      --display=none: 0)\n"
      "  --paused            start paused at the first frame\n"
      "  --pause-on-focus-loss  pause while the window, or a terminal that reports\n"
      "                      focus, is out of focus; go on once it is back\n"
      "  --capture-dir DIR   where the hot keys save screenshots and recordings\n"
      "                      (default: a folder 'plasma' in the pictures and videos\n"
      "                      folders of xdg-user-dir, else the current folder)\n"
      "  --scale N           window size as a multiple of 320 x 200 (default 3)\n"
      "  --aspect=crt|square  pixel shape: the 4:3 screen of a CRT (default) or square\n"
      "  --fullscreen        start the window in full screen\n"
      "  --window-id=ID      draw into the X window ID (decimal or 0x hex) as a\n"
      "                      screensaver: no keys, the run ends when the window goes\n"
      "                      (XSCREENSAVER_WINDOW names it as well)\n"
      "  --root              draw into the root window as a screensaver\n"
      "  --terminal-graphics=MODE  how the terminal draws the picture (kitty and sixel\n"
      "                      are its own pixels, the others mosaics of block\n"
      "                      characters; auto asks the terminal): auto (default),\n"
      "                      kitty, sixel, sextant, quadrant or half\n"
      "  --set NAME=VALUE    change one of the program's numbers (repeatable); the\n"
      "                      run then says everywhere that it is not the original\n"
      "  --numbers           list the numbers, their values, ranges and meanings\n"
      "  -v, --verbose       say which vector unit draws the frames and how the\n"
      "                      terminal display draws, on standard error\n"
      "  -h, --help          show this help and exit\n"
      "  --version           show the program's version and exit\n\n";
  text += "Keys:\n";
  if (stop == StopKey::kEsc) {
    text +=
        "  Esc stops the program (it reads the keyboard port once a frame; a tap\n"
        "  shorter than a frame can be missed). Other keys do nothing.\n";
  } else {
    text += "  Any key at the prompt starts the animation; any key stops it.\n";
  }
  text +=
      "  Window:   Alt+Enter or F11 toggles full screen. Ctrl+F5 saves a screenshot,\n"
      "            Ctrl+F6 starts or stops a recording (WebP, or --record-format):\n"
      "            files named after the program and the time, in the capture\n"
      "            folders (see --capture-dir).\n"
      "            Pause or Ctrl+F7 pauses and goes on, Ctrl+F8 steps one frame,\n"
      "            Ctrl+F2 slower, Ctrl+F3 faster (1, 2, 5, 10, 17, 35, 70, 140,\n"
      "            280 frames a second, unpaced), Ctrl+F4 the starting speed,\n"
      "            Ctrl+F9 restarts the program. Ctrl+Shift+F1 picks the next of\n"
      "            its numbers, Ctrl+Shift+F2 and F3 change it down and up (see\n"
      "            --numbers). None of these reach it.\n"
      "            Closing the window stops the program as Esc would.\n";
  // The stop key decides a second time, because Ctrl+C reaches the program as a key: it ends an
  // animation that any key stops, but not one that waits for Esc.
  if (stop == StopKey::kEsc) {
    text +=
        "  Terminal: Ctrl+C is a key for the program, as on a PC (it does nothing\n"
        "            here, like any key but Esc); Ctrl+C three times in a row stops\n"
        "            the program.\n";
  } else {
    text +=
        "  Terminal: Ctrl+C is a key for the program, as on a PC (it ends the\n"
        "            animation); Ctrl+C three times in a row stops the program.\n";
  }
  text +=
      "            Ctrl+Z suspends it (fg resumes).\n"
      "            Ctrl+F5 and Ctrl+F6 capture, Ctrl+F7 pauses and goes on,\n"
      "            Ctrl+F8 steps one frame, Ctrl+F2 slower, Ctrl+F3 faster, Ctrl+F4\n"
      "            the starting speed, Ctrl+F9 restarts, Ctrl+Shift+F1, F2 and F3\n"
      "            pick and change a number (in terminals that send Ctrl with\n"
      "            function keys). What a key did shows for a moment in the\n"
      "            bottom line, where the picture leaves it free.\n"
      "  Web page: the window's keys and buttons; a hidden tab is paused, and\n"
      "            with 'pause out of focus' a page that loses the focus.\n"
      "  Headless: Ctrl+C stops the program.\n\n"
      "Exit status: the program's own (0), 2 for a bad option, 128+N after signal N.\n";
  return text;
}

// Gives the form "program (project) version", without a line end.
std::string VersionLine(std::string_view program) {
  return std::string(program) + " (" + std::string(kProjectName) + ") " + std::string(kProjectVersion);
}

}  // namespace pc

"""How generate.py reads a --help text: the entries and values of options
the programs may gain, beyond the ones they have today."""

import os
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
import generators as generate  # noqa: E402

HELP = """\
Usage: plasma-x [OPTION]...
The test plasma: a summary.

Options:
  --display=MODE      auto (default), none (headless), terminal or window
  --keys LIST         keys typed before the program starts, comma-separated:
                      single characters, or Enter, Esc,
                      F1, PgUp (headless without --keys: one Enter)
  --terminal-graphics=KIND  how the terminal draws: auto (default), blocks,
                      sixel or kitty
  --record FILE       record every completed frame: an animated GIF, or WebP
                      or MP4 by the name's extension
  --screenshot FILE   save the last frame as a PNG
  --save FILE         write .webp or .mp4
  --fps N             frames a second, 0 for unpaced (default 70; headless: 0)
  --aspect=crt|square  pixel shape
  -V, --version       show the version and exit

Exit status: the program's own (0).
"""


class ReadHelp(unittest.TestCase):
    def setUp(self):
        self.help = generate.parse_help(HELP)
        self.options = {o.long_name: o for o in self.help.options}

    def test_program_and_summary(self):
        self.assertEqual(self.help.program, "plasma-x")
        self.assertEqual(self.help.summary, "The test plasma: a summary.")

    def test_entries(self):
        # long name: names, argument, written with "=", list, values, formats
        cases = {
            "--display": (["--display"], "MODE", True, False, ["auto", "none", "terminal", "window"], []),
            "--keys": (["--keys"], "LIST", False, True, ["Enter", "Esc", "F1", "PgUp"], []),
            "--terminal-graphics": (["--terminal-graphics"], "KIND", True, False,
                                    ["auto", "blocks", "sixel", "kitty"], []),
            "--record": (["--record"], "FILE", False, False, [], ["gif", "mp4", "webp"]),
            "--screenshot": (["--screenshot"], "FILE", False, False, [], ["png"]),
            "--save": (["--save"], "FILE", False, False, [], ["mp4", "webp"]),
            "--fps": (["--fps"], "N", False, False, [], []),
            "--aspect": (["--aspect"], "crt|square", True, False, ["crt", "square"], []),
            "--version": (["-V", "--version"], "", False, False, [], []),
        }
        self.assertEqual(sorted(self.options), sorted(cases))
        for name, (names, arg, joined, is_list, values, formats) in cases.items():
            o = self.options[name]
            got = (o.names, o.arg, o.joined, o.is_list, o.values, o.file_formats if o.is_file else [])
            self.assertEqual(got, (names, arg, joined, is_list, values, formats), name)

    def test_descriptions_with_no_values(self):
        for description in ["frames a second, 0 for unpaced (default 70; headless: 0)",
                            "window size as a multiple of 320 x 200 (default 3)",
                            "once N frames are complete, type the stop key",
                            "start the window in full screen"]:
            self.assertEqual(generate.description_values(description), [], description)

    def test_entries_it_cannot_read(self):
        for bad, message in [
            (HELP.replace("  --aspect=crt|square  pixel", "  --aspect=crt|square pixel"), "two spaces"),
            (HELP.replace("                      sixel", "sixel"), "cannot read the help line"),
            ("Usage: plasma-x\nA summary.\n\nExit status: 0.\n", "lists no options"),
            ("plasma-x: no usage\n", "usage line"),
        ]:
            with self.assertRaises(ValueError) as raised:
                generate.parse_help(bad)
            self.assertIn(message, str(raised.exception))


class ManualPage(unittest.TestCase):
    """What generate.py gives help2man: the help up to its options, and the
    include files' SEE ALSO without the page's own program."""

    SHORT_HELP = ("Usage: plasma-x [OPTION]...\n"
                  "The test plasma: a summary.\n"
                  "\n"
                  "Options:\n"
                  "  --fps N             frames a second\n"
                  "                      (default 70)\n"
                  "  -h, --help          show this help and exit\n")
    KEYS = ("\n"
            "Keys:\n"
            "  Any key stops it.\n"
            "  Window:   F11 toggles full screen. Ctrl+F5 saves a screenshot,\n"
            "            Ctrl+F6 starts a recording.\n"
            "\n")
    EXIT = "Exit status: the program's own (0).\n"

    def test_the_parts_after_the_options_are_left_to_the_include_files(self):
        # help text, sections of the include files
        for text, sections in [
            (self.SHORT_HELP + self.KEYS + self.EXIT, {"KEYS", "EXIT STATUS", "FILES"}),
            (self.SHORT_HELP + self.EXIT, {"EXIT STATUS"}),
            (self.SHORT_HELP + "\n" + self.EXIT + "\n\n", {"EXIT STATUS"}),
            (self.SHORT_HELP, set()),
        ]:
            self.assertEqual(generate.help_for_manpage(text, sections), self.SHORT_HELP, text)

    def test_a_part_with_no_section_of_its_own_is_refused(self):
        for text, sections, message in [
            (self.SHORT_HELP + self.KEYS + self.EXIT, {"EXIT STATUS"}, "'Keys' after the options has no section [KEYS]"),
            (self.SHORT_HELP + self.KEYS + self.EXIT, {"KEYS"}, "'Exit status' after the options has no section"),
            (self.SHORT_HELP + "\nReport bugs to nobody.\n", {"KEYS"}, "cannot place the help line 'Report bugs"),
            ("Usage: plasma-x\nA summary.\n", {"KEYS"}, "no line \"Options:\""),
        ]:
            with self.assertRaises(ValueError) as raised:
                generate.help_for_manpage(text, sections)
            self.assertIn(message, str(raised.exception))

    def test_include_sections(self):
        self.assertEqual(generate.include_sections(["comment\n[KEYS]\ntext\n[>Exit status]\n", "[=FILES]\n"]),
                         {"KEYS", "EXIT STATUS", "FILES"})

    def test_see_also_leaves_out_the_page_itself(self):
        include = ("[FILES]\n"
                   "Nothing.\n"
                   "\n"
                   "[SEE ALSO]\n"
                   ".BR plasma\\-array (1),\n"
                   ".BR plasma\\-fixed (1),\n"
                   ".BR plasma\\-palette (1)\n")
        for program, see_also in [
            ("plasma-array", ".BR plasma\\-fixed (1),\n.BR plasma\\-palette (1)\n"),
            ("plasma-fixed", ".BR plasma\\-array (1),\n.BR plasma\\-palette (1)\n"),
            ("plasma-palette", ".BR plasma\\-array (1),\n.BR plasma\\-fixed (1)\n"),
            ("plasma-other", ".BR plasma\\-array (1),\n.BR plasma\\-fixed (1),\n.BR plasma\\-palette (1)\n"),
        ]:
            self.assertEqual(generate.see_also_without(include, program),
                             "[FILES]\nNothing.\n\n[SEE ALSO]\n" + see_also, program)
        # Entries of that form elsewhere are not SEE ALSO's.
        other = "[DESCRIPTION]\n.BR plasma\\-array (1),\nis the first.\n"
        self.assertEqual(generate.see_also_without(other, "plasma-array"), other)


class ShortForms(unittest.TestCase):
    def test_the_phrase_beside_an_option(self):
        cases = [
            ("auto (default), none (headless), terminal or window", "auto (default), none (headless), terminal or window"),
            ("record every completed frame: .webp or .gif", "record every completed frame"),
            ("frames a second (default 70; headless: 0)", "frames a second (default 70; headless: 0)"),
            ("pixel shape; the rest", "pixel shape"),
            ("a b c d e f g h i j k l m n o p q r s t u v w x y z a b c d e f", "a b c d e f g h i j k l m n o p q r s t u v w x y z a b..."),
        ]
        for description, phrase in cases:
            self.assertEqual(generate.first_phrase(description), phrase, description)

    def test_release_dates_from_the_changelog(self):
        import tempfile
        changelog = ("plasma (1.1.0) unstable; urgency=medium\n\n  * Later.\n\n"
                     " -- Someone <a@example.org>  Tue, 02 Feb 2027 10:00:00 +0000\n\n"
                     "plasma (1.0.0) unstable; urgency=medium\n\n  * First.\n\n"
                     " -- Someone <a@example.org>  Fri, 25 Dec 2026 23:30:00 -0200\n")
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "changelog")
            with open(path, "w") as f:
                f.write(changelog)
            for version, date in [("1.1.0", "2027-02-02"), ("1.0.0", "2026-12-25")]:
                self.assertEqual(generate.release_date(path, version), date, version)
            with self.assertRaises(ValueError):
                generate.release_date(path, "0.9")


if __name__ == "__main__":
    unittest.main()

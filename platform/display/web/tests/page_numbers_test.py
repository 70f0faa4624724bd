"""The numbers on the page: a link with changed numbers draws the frames of
the native run with the same --set, the panel changes them from the next
frame on, marks the run and keeps the address, and goes back to the original.
"""

import base64
import os
import subprocess
import tempfile

import page_harness
from page_harness import CTRL, PROGRAMS, SHIFT, PageTest, read_indexed_png, reference_frames

REDUCED_MOTION = [("Emulation.setEmulatedMedia",
                   {"features": [{"name": "prefers-reduced-motion", "value": "reduce"}]})]


def native_frame(program, frames, settings):
    """The screen after `frames` frames of the built native program with
    those --set settings, from its screenshot."""
    binary = os.path.join(os.path.dirname(page_harness.REFERENCE), "..", "..", program, program)
    with tempfile.TemporaryDirectory() as folder:
        shot = os.path.join(folder, "shot.png")
        args = [binary, "--display=none", "--frames", str(frames), "--screenshot", shot]
        for s in settings:
            args += ["--set", s]
        subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(shot, "rb") as f:
            return read_indexed_png(f.read())[0]


class Numbers(PageTest):
    def open_held(self, query):
        """The page of a link, held back (reduced motion) until the screen is clicked."""
        self.open(query, emulation=REDUCED_MOTION)
        self.wait("document.getElementById('status').textContent.includes('has not started by itself')")

    def frame(self, n):
        return base64.b64decode(self.js("plasmaPage.frameBase64(%d)" % n))

    def test_a_link_with_numbers_draws_the_frames_of_the_native_set_run(self):
        cases = [
            ("plasma-tricks", ["w1=60", "period=256"], "changed numbers: w1=60 period=256 (not the original)"),
            ("plasma-fixed", ["d1=7"], "changed numbers: d1=7 (not the original)"),
            ("plasma-palette", ["m1=5", "ramp=3"], "changed numbers: m1=5 ramp=3 (not the original)"),
        ]
        for program, settings, note in cases:
            with self.subTest(program=program):
                self.open_held("?program=%s&fps=0&%s" % (program, "&".join("set=" + s for s in settings)))
                self.js("plasmaPage.keepFrames([3])")
                self.browser.click(*self.centre("#screen"))
                intro = PROGRAMS[program][0]
                if intro:
                    self.wait_for_text(intro)
                    self.browser.tap("Space")
                self.wait("plasmaPage.state().captured.length === 1", what="frame 3 of " + program)
                got = self.frame(3)
                self.assertEqual(got, native_frame(program, 3, settings))
                self.assertNotEqual(got, reference_frames(program, [3])[3])
                self.assertEqual(self.state()["numbers"]["note"], note)
                self.assertIn(note.replace(" (not the original)", ""), self.js("document.title"))
                for s in settings:
                    self.assertIn("set=" + s, self.js("location.search"))

    def test_the_panel_changes_a_number_at_the_next_frame_and_goes_back_to_the_original(self):
        self.open_held("?program=plasma-fixed&fps=0")
        self.browser.click(*self.centre("#screen"))
        self.wait_for_text(PROGRAMS["plasma-fixed"][0])
        self.browser.tap("Space")
        self.wait("plasmaPage.state().frames > 5")
        self.js("document.getElementById('pause').click()")
        self.wait("plasmaPage.state().paused")
        self.assertEqual(self.state()["numbers"]["note"], "the original numbers")
        self.assertFalse(self.js("document.getElementById('numbers').hidden"))
        self.assertEqual(self.js("document.querySelectorAll('#numbers-list .number').length"), 16)
        self.assertEqual(self.js("document.querySelector('#numbers-list .number[data-name=w1] .original').textContent"),
                         "original 20")

        def set_field(name, value):
            self.js("(() => { const f = document.getElementById('number-%s'); f.value = '%s';"
                    " f.dispatchEvent(new Event('change')); })()" % (name, value))

        def step_and_take():
            n = self.state()["frames"] + 1
            self.js("plasmaPage.keepFrames([%d])" % n)
            self.js("document.getElementById('step').click()")
            self.wait("plasmaPage.state().captured.length === 1", what="frame %d" % n)
            return n, self.frame(n)

        # A value beyond the range is refused with its limit; nothing changes.
        set_field("d1", "0")
        self.assertEqual(self.state()["numbers"]["error"], "number d1 is 1 to 32767, not 0")
        self.assertEqual(self.js("document.getElementById('number-d1').value"), "4")

        set_field("w1", "70")
        n, got = step_and_take()
        self.assertEqual(got, native_frame("plasma-fixed", n, ["w1=70"]))
        self.assertEqual(self.state()["numbers"]["note"], "changed numbers: w1=70 (not the original)")
        self.assertEqual(self.state()["numbers"]["error"], "")
        self.assertIn("set=w1=70", self.js("location.search"))
        self.assertTrue(self.js("document.querySelector('.number[data-name=w1]').classList.contains('changed')"))

        self.js("document.getElementById('numbers-original').click()")
        n, got = step_and_take()
        self.assertEqual(got, reference_frames("plasma-fixed", [n])[n])
        self.assertEqual(self.state()["numbers"]["note"], "the original numbers")
        self.assertNotIn("set=", self.js("location.search"))
        self.assertEqual(self.js("document.title"), "Plasma")

        # The window's hot keys work on the page too: Ctrl+Shift+F1 picks
        # the first number, Ctrl+Shift+F3 takes it up by one.
        self.focus_screen()
        self.browser.tap("F1", CTRL | SHIFT)
        self.assertEqual(self.wait("plasmaPage.state().notice"), "number w1: 20 (the original)")
        self.browser.tap("F3", CTRL | SHIFT)
        self.wait("plasmaPage.state().notice === 'number w1: 21 (original 20)'")
        self.assertEqual(self.state()["numbers"]["values"]["w1"], 21)
        self.assertEqual(self.js("document.getElementById('number-w1').value"), "21")
        n, got = step_and_take()
        self.assertEqual(got, native_frame("plasma-fixed", n, ["w1=21"]))
        self.assertIn("set=w1=21", self.js("location.search"))

    def test_a_link_with_a_setting_the_program_refuses_says_why(self):
        cases = [
            ("plasma-palette", "bogus=3", "no number named 'bogus'"),
            ("plasma-tricks", "period=500", "number period must be a power of two"),
            ("plasma-fixed", "w1=x", "number w1 takes a whole number, not 'x'"),
        ]
        for program, setting, why in cases:
            with self.subTest(program=program, setting=setting):
                self.open("?program=%s&set=%s" % (program, setting))
                status = self.wait("(() => { const s = document.getElementById('status').textContent;"
                                   " return s.includes('ended') && s; })()")
                self.assertIn("%s ended with exit code 2" % program, status)
                self.assertIn(why, status)

    def test_on_a_phone_each_number_says_what_it_is_and_a_pause_names_the_buttons(self):
        self.open("?fps=35", emulation=page_harness.PHONE)
        self.start("plasma-fixed")
        self.wait_for_text(PROGRAMS["plasma-fixed"][0])
        self.browser.tap("Space")
        self.wait("plasmaPage.state().frames > 3", what="frames")
        self.js("document.getElementById('pause').click()")
        self.wait("plasmaPage.state().paused", what="paused")
        # A phone has the buttons and none of the keys.
        self.assertIn("plasma-fixed is paused: Resume goes on, Step shows the next frame.", self.state()["status"])
        meaning = self.js("(() => { const m = document.querySelector('#numbers-list .number[data-name=w3] .meaning');"
                          " const r = m.getBoundingClientRect();"
                          " return {text: m.textContent, height: r.height, left: r.left, right: r.right,"
                          " width: innerWidth}; })()")
        self.assertEqual(meaning["text"], "weight of column term a, index x div 4 + Frame div 4")
        self.assertGreater(meaning["height"], 0, "the meaning is not shown")
        self.assertGreaterEqual(meaning["left"], 0)
        self.assertLessEqual(meaning["right"], meaning["width"], "the meaning runs off the screen")

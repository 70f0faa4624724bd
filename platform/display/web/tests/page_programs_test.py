"""Each program on the page: its text, its native frames and its stop key; the
pace of its frames; the start from a link.
"""

import base64
import time

from page_harness import PROGRAMS, PageTest, reference_frames

class EachProgram(PageTest):
    def test_starts_shows_its_text_draws_the_native_frames_stops_on_its_key(self):
        wanted = [1, 2, 3, 70, 300]
        for program, (intro, stop_key, closing) in PROGRAMS.items():
            with self.subTest(program=program):
                self.open("?fps=0")
                self.js("plasmaPage.keepFrames(%s)" % wanted)
                self.start(program)
                if intro:
                    self.wait_for_text(intro)
                    time.sleep(0.2)
                    self.assertFalse(self.state()["graphics"], "drawing before a key")
                    self.browser.tap("Space")
                self.wait("plasmaPage.state().captured.length === %d" % len(wanted), timeout=60,
                          what="frames %s of %s" % (wanted, program))
                expected = reference_frames(program, wanted)
                for n in wanted:
                    got = base64.b64decode(self.js("plasmaPage.frameBase64(%d)" % n))
                    if got != expected[n]:
                        first = next(i for i in range(64000) if got[i] != expected[n][i])
                        self.fail("%s frame %d differs from the native one first at pixel (%d, %d): %d, not %d"
                                  % (program, n, first % 320, first // 320, got[first], expected[n][first]))
                self.assertTrue(self.state()["graphics"])
                self.assertFalse(self.state()["ended"])
                # Held until the program has seen it: a tap can fall between
                # two of plasma-palette's looks at the port.
                self.browser.key(stop_key, True)
                end = self.wait_for_end()
                self.browser.key(stop_key, False)
                self.assertEqual(end["exitCode"], 0)
                self.assertFalse(end["graphics"])
                self.wait_for_text(closing)
                self.assertIn("%s ended with exit code 0" % program, end["status"])


class Pacing(PageTest):
    def test_frames_come_at_the_chosen_rate_and_the_rate_is_shown(self):
        for fps in (70, 35):
            with self.subTest(fps=fps):
                self.open("?fps=%d" % fps)
                self.start("plasma-tricks")
                self.wait_for_text(PROGRAMS["plasma-tricks"][0])
                self.browser.tap("Space")
                self.wait("plasmaPage.state().frames > 0", what="the first frame")
                time.sleep(0.5)
                t0, f0 = time.monotonic(), self.state()["frames"]
                time.sleep(3)
                t1, f1 = time.monotonic(), self.state()["frames"]
                rate = (f1 - f0) / (t1 - t0)
                self.assertGreater(rate, fps * 0.9)
                self.assertLess(rate, fps * 1.1)
                shown = self.wait("/^\\d+ fps$/.test(plasmaPage.state().rate) && plasmaPage.state().rate")
                self.assertLessEqual(abs(int(shown.split()[0]) - fps), fps * 0.1, shown)

    def test_unpaced_runs_far_faster_than_the_display(self):
        self.open("?fps=0")
        self.start("plasma-tricks")
        self.wait_for_text(PROGRAMS["plasma-tricks"][0])
        self.browser.tap("Space")
        self.wait("plasmaPage.state().frames > 0")
        t0, f0 = time.monotonic(), self.state()["frames"]
        time.sleep(2)
        rate = (self.state()["frames"] - f0) / (time.monotonic() - t0)
        self.assertGreater(rate, 500)


class Motion(PageTest):
    def test_a_link_starts_the_animation_unless_the_browser_asks_for_reduced_motion(self):
        for preference in ("no-preference", "reduce"):
            with self.subTest(preference=preference):
                self.open("?program=plasma-palette&fps=0", emulation=[(
                    "Emulation.setEmulatedMedia", {"features": [{"name": "prefers-reduced-motion", "value": preference}]})])
                if preference == "reduce":
                    time.sleep(1)
                    self.assertIsNone(self.state())
                    self.assertEqual(self.js("document.getElementById('status').textContent"),
                                     "plasma-palette has not started by itself: this browser asks for reduced motion, and it"
                                     " fills the screen with moving colour. Click or tap the screen to start it.")
                    self.browser.click(*self.centre("#screen"))
                self.wait("plasmaPage.state() && plasmaPage.state().frames > 10", what="the animation")
                self.assertEqual(self.state()["program"], "plasma-palette")

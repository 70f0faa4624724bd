"""The host's controls on the page: pause, step, speed and restart from the
keys and the buttons, the pause of a hidden tab, and the notice they put
over the screen.
"""

import base64
import time

from page_harness import CTRL, PROGRAMS, PageTest, read_indexed_png, reference_frames


class Controls(PageTest):
    def frames(self):
        return self.state()["frames"]

    def animate(self, program="plasma-fixed", query="?fps=35"):
        self.open(query)
        self.start(program)
        if PROGRAMS[program][0]:
            self.wait_for_text(PROGRAMS[program][0])
            self.browser.tap("Space")
        self.wait("plasmaPage.state().frames > 3", what="frames")
        self.focus_screen()

    def test_pause_holds_the_frame_a_step_shows_the_next_and_the_frames_are_the_native_ones(self):
        self.animate()
        self.wait("/^[1-9]\\d* fps$/.test(plasmaPage.state().rate)", what="a measured rate")
        self.browser.tap("Pause")
        self.wait("plasmaPage.state().paused", what="paused")
        self.assertEqual(self.state()["notice"], "paused")
        self.assertEqual(self.state()["runState"], "paused, 35 frames a second")
        self.assertIn("is paused", self.state()["status"])
        # No measured rate while it computes none.
        self.wait("plasmaPage.state().rate === '–'", what="no rate while paused")
        held = self.frames()
        wanted = [held + 1, held + 2, held + 3]
        self.js("plasmaPage.keepFrames(%s)" % wanted)
        time.sleep(1)
        self.assertEqual(self.frames(), held, "frames computed while paused")
        shot = self.js("(() => { const b = plasmaPage.run.screenshot(); return b ? Array.from(b).length : 0; })()")
        self.assertGreater(shot, 0)
        for steps, key in ((1, ("F8", CTRL)), (2, ("F8", CTRL))):
            before = self.frames()
            for _ in range(steps):
                self.browser.tap(*key)
            self.wait("plasmaPage.state().frames === %d" % (before + steps), what="%d more frames" % steps)
            time.sleep(0.5)
            self.assertEqual(self.frames(), before + steps, "more than the steps asked for")
            self.assertTrue(self.state()["paused"])
        # The button as well as the keys.
        self.js("document.getElementById('step').click()")
        self.wait("plasmaPage.state().frames === %d" % (held + 4))
        expected = reference_frames("plasma-fixed", wanted)
        for n in wanted:
            self.assertEqual(base64.b64decode(self.js("plasmaPage.frameBase64(%d)" % n)), expected[n], "frame %d" % n)
        self.assertEqual(self.state()["rate"], "–", "a rate from the frames stepped through")
        self.browser.tap("F7", CTRL)
        self.wait("!plasmaPage.state().paused", what="running again")
        time.sleep(1)
        self.assertGreater(self.frames(), held + 20)
        self.wait("/^[1-9]\\d* fps$/.test(plasmaPage.state().rate)", what="a rate again")

    def test_unpaced_the_pause_holds_the_next_frame_and_a_step_is_one_frame(self):
        # Unpaced, the program computes frames for a while between looks at
        # the display: a pause holds it at the next frame all the same.
        self.animate(query="?fps=0")
        self.js("document.getElementById('pause').click()")
        self.wait("plasmaPage.state().paused")
        time.sleep(0.2)
        held = self.frames()
        time.sleep(1)
        self.assertEqual(self.frames(), held, "frames computed while paused")
        self.js("document.getElementById('step').click()")
        self.wait("plasmaPage.state().frames === %d" % (held + 1))
        time.sleep(0.5)
        self.assertEqual(self.frames(), held + 1)

    def test_a_hidden_tab_computes_no_frames_and_goes_on_when_shown(self):
        self.animate()
        # As the browser says a tab is out of sight, and back.
        see = ("Object.defineProperty(document, 'visibilityState', {value: %r, configurable: true});"
               " document.dispatchEvent(new Event('visibilitychange'));")
        self.js(see % "hidden")
        self.wait("plasmaPage.state().paused", what="paused when hidden")
        held = self.frames()
        time.sleep(1)
        self.assertEqual(self.frames(), held, "frames computed in a hidden tab")
        self.js(see % "visible")
        self.wait("!plasmaPage.state().paused", what="running when shown")
        time.sleep(1)
        self.assertGreater(self.frames(), held + 20)
        # Paused by hand before it was hidden: it stays paused when shown.
        self.js("document.getElementById('pause').click()")
        self.wait("plasmaPage.state().paused")
        self.js(see % "hidden")
        self.js(see % "visible")
        time.sleep(0.5)
        self.assertTrue(self.state()["paused"])

    def test_pause_out_of_focus_only_when_chosen_and_only_its_own_pause(self):
        # As the browser says the page lost the focus, and has it again.
        blur, focus = ("window.dispatchEvent(new Event('blur'))", "window.dispatchEvent(new Event('focus'))")
        self.animate()
        self.assertFalse(self.js("document.getElementById('focus-pause').checked"))
        self.js(blur)
        time.sleep(0.5)
        self.assertFalse(self.state()["paused"], "paused out of focus, not chosen")
        self.js(focus)
        self.animate(query="?fps=35&pause-on-focus-loss=1")
        self.assertTrue(self.js("document.getElementById('focus-pause').checked"))
        self.js(blur)
        self.wait("plasmaPage.state().paused", what="paused out of focus")
        self.assertEqual(self.state()["notice"], "paused: focus lost")
        held = self.frames()
        time.sleep(1)
        self.assertEqual(self.frames(), held, "frames computed out of focus")
        self.js(focus)
        self.wait("!plasmaPage.state().paused", what="running with the focus back")
        self.assertEqual(self.state()["notice"], "running, 35 frames a second")
        time.sleep(1)
        self.assertGreater(self.frames(), held + 20)
        # Paused by hand, it stays paused when the focus comes back.
        self.js("document.getElementById('pause').click()")
        self.wait("plasmaPage.state().paused")
        self.js(blur)
        self.js(focus)
        time.sleep(0.5)
        self.assertTrue(self.state()["paused"])

    def test_a_recording_shows_its_count_of_frames_and_its_name_when_saved(self):
        self.animate()
        self.browser.tap("F6", CTRL)
        self.wait("plasmaPage.state().notice.startsWith('recording: plasma-fixed-')", what="the start")
        self.wait("/^recording: \\d+ frames$/.test(plasmaPage.state().notice)", what="a count")
        first = int(self.state()["notice"].split()[1])
        self.assertGreater(first, 0)
        self.wait("/^recording: \\d+ frames$/.test(plasmaPage.state().notice) &&"
                  " Number(plasmaPage.state().notice.split(' ')[1]) > %d" % first, what="a larger count")
        self.browser.tap("F6", CTRL)
        self.wait("plasmaPage.state().notice.startsWith('recording saved: plasma-fixed-')", what="the end")
        self.assertRegex(self.state()["notice"], r"^recording saved: plasma-fixed-\d{8}-\d{6}\.webm$")

    def test_the_speed_keys_walk_the_ladder_and_change_the_rate(self):
        self.animate(query="?fps=70")
        for key, shown in ((("F2", CTRL), "35 frames a second"), (("F2", CTRL), "17 frames a second")):
            self.browser.tap(*key)
            self.wait("plasmaPage.state().runState === %r" % shown, what=shown)
            self.assertEqual(self.state()["notice"], shown)
        time.sleep(0.5)
        t0, f0 = time.monotonic(), self.frames()
        time.sleep(3)
        rate = (self.frames() - f0) / (time.monotonic() - t0)
        self.assertGreater(rate, 17 * 0.85)
        self.assertLess(rate, 17 * 1.15)
        self.browser.tap("F3", CTRL)
        self.wait("plasmaPage.state().runState === '35 frames a second'")
        self.js("document.getElementById('faster').click()")
        self.wait("plasmaPage.state().runState === '70 frames a second'")

    def test_restart_begins_again_at_the_introduction(self):
        self.animate()
        self.browser.tap("F9", CTRL)
        self.wait("plasmaPage.state().frames === 0 && !plasmaPage.state().graphics", what="a new run")
        self.wait_for_text(PROGRAMS["plasma-fixed"][0])
        self.assertEqual(self.state()["notice"], "restarted")
        self.browser.tap("Space")
        self.wait("plasmaPage.state().frames > 0")
        self.browser.key("Space", True)
        self.assertEqual(self.wait_for_end()["exitCode"], 0)
        self.browser.key("Space", False)

    def test_the_notice_is_over_the_screen_and_in_no_screenshot(self):
        self.animate()
        self.browser.tap("Pause")
        self.wait("plasmaPage.state().paused")
        notice, screen = self.rect("#notice"), self.rect("#screen")
        self.assertTrue(screen[0] <= notice[0] < notice[2] <= screen[2], (notice, screen))
        self.assertTrue(screen[1] <= notice[1] < notice[3] <= screen[3], (notice, screen))
        pixels, _ = read_indexed_png(base64.b64decode(self.js(
            "(() => { const b = plasmaPage.run.screenshot(); let s = ''; for (const c of b) s += String.fromCharCode(c);"
            " return btoa(s); })()")))
        held = self.frames()
        self.assertEqual(pixels, reference_frames("plasma-fixed", [held])[held])
        self.wait("plasmaPage.state().notice === ''", timeout=3, what="the notice to go")

"""The page in a real browser: headless Chromium, driven over the DevTools
protocol, with the built folder served on 127.0.0.1.

    browser_test.py SITE_DIR FRAME_REFERENCE [unittest options]

SITE_DIR is the folder that `make web` builds; FRAME_REFERENCE the native
tool that writes the frames of the native frame functions.
"""

import base64
import glob
import os
import struct
import subprocess
import sys
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

SITE = None
REFERENCE = None

INTRO = [
    "This program will only do one thing :(.",
    "It will our plasma in realtime uintil you press a key.",
    "Change the numbers have a play thats what its here for.",
    "This program will be faster though because it uses arrays",
]
CLOSING = [
    "I'm gonna say this again because it's evident in this program a lot",
    "This code is sloooow do not write to me saying that, I know.",
    "Write to me if you code any plasma's though and I'll send you some",
    "comments plasma@example.org is the place to write.",
]
PROGRAMS = {
    # name: (lines of introduction, stop key, closing lines)
    "plasma-array": (INTRO, "Space", CLOSING),
    "plasma-fixed": (INTRO + ["This one uses fixed point and it will be even faster"], "Space", CLOSING),
    "plasma-tricks": ([
        "This program will only do one thing :(.",
        "It will our plasma in realtime until you press a key.",
        "Change the numbers have a play thats what its here for.",
        "This program will be faster though because it uses arrays",
        "This one uses fixed point and it will be even faster",
        "This uses all the tricks (well most anyway) that I know and is fastest yet",
    ], "Space", CLOSING),
    "plasma-palette": ([], "Escape", []),
}
SHIFT, CTRL, ALT = 8, 2, 1  # the protocol's modifier bits


def device(width, height, touch=False):
    """The DevTools calls that make the tab a screen of that size: a phone's
    (three device pixels to a CSS pixel, touch) or a computer's."""
    calls = [("Emulation.setDeviceMetricsOverride",
              {"width": width, "height": height, "deviceScaleFactor": 3 if touch else 1, "mobile": touch})]
    if touch:
        calls.append(("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5}))
    return calls


PHONE = device(390, 844, touch=True)


def reference_frames(program, numbers):
    out = subprocess.run([REFERENCE, program] + [str(n) for n in sorted(numbers)], check=True,
                         stdout=subprocess.PIPE).stdout
    frames = sorted(numbers)
    assert len(out) == 64000 * len(frames)
    return {n: out[i * 64000:(i + 1) * 64000] for i, n in enumerate(frames)}


def read_indexed_png(data):
    """The pixel indices and the palette of an 8-bit indexed PNG, read here."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat, palette, header = 8, b"", None, None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        assert struct.unpack(">I", data[at + 8 + length:at + 12 + length])[0] == zlib.crc32(kind + body)
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour_type = header[:4]
    assert (width, height, depth, colour_type) == (320, 200, 8, 3), header
    raw = zlib.decompress(idat)
    rows = [raw[y * 321:(y + 1) * 321] for y in range(200)]
    assert all(r[0] == 0 for r in rows), "a row with a filter"
    return b"".join(r[1:] for r in rows), palette


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = cdp.SiteServer(SITE)
        cls.browser = cdp.Browser(cdp.find_chromium())

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.server.close()

    def setUp(self):
        self.browser.events.clear()

    def tearDown(self):
        # Whatever the test did, the page threw nothing and logged no error.
        problems = [e["params"] for e in self.browser.events
                    if e["method"] == "Runtime.exceptionThrown"
                    or (e["method"] == "Runtime.consoleAPICalled" and e["params"].get("type") == "error")]
        self.assertEqual(problems, [])

    def open(self, query="", emulation=()):
        self.browser.open(self.server.url + query, emulation)

    def js(self, expression, timeout=30):
        return self.browser.evaluate(expression, timeout=timeout)

    def state(self):
        return self.js("plasmaPage.state()")

    def rows(self):
        return [r.rstrip() for r in self.js("plasmaPage.textRows()")]

    def wait(self, expression, timeout=30, what=None):
        return self.browser.wait_for(expression, timeout=timeout, what=what)

    def start(self, program):
        self.js("document.querySelector('[data-program=\"%s\"]').click()" % program)
        self.wait("plasmaPage.state() && plasmaPage.state().status.includes('is running')", what=program + " to start")

    def wait_for_text(self, lines):
        expected = lines + [""] * (25 - len(lines))
        deadline = time.monotonic() + 20
        while self.rows() != expected and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(self.rows(), expected)

    def wait_for_end(self):
        self.wait("plasmaPage.state().exitCode !== null", what="the program to end")
        return self.state()

    def focus_screen(self):
        self.js("document.getElementById('screen').focus()")

    def rect(self, selector):
        """The element's box in CSS pixels of the viewport: left, top, right, bottom."""
        return self.js("(() => { const r = document.querySelector(%r).getBoundingClientRect();"
                       " return [r.left, r.top, r.right, r.bottom]; })()" % selector)

    def centre(self, selector):
        left, top, right, bottom = self.rect(selector)
        return (left + right) / 2, (top + bottom) / 2

    def touch_tap(self, selector):
        self.browser.touch_tap(*self.centre(selector))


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
        self.browser.tap("Pause")
        self.wait("plasmaPage.state().paused", what="paused")
        self.assertEqual(self.state()["notice"], "paused")
        self.assertEqual(self.state()["runState"], "paused, 35 frames a second")
        self.assertIn("is paused", self.state()["status"])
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
        self.browser.tap("F7", CTRL)
        self.wait("!plasmaPage.state().paused", what="running again")
        time.sleep(1)
        self.assertGreater(self.frames(), held + 20)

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


class Keys(PageTest):
    def test_a_function_key_at_the_prompt_ends_the_program_without_a_frame(self):
        # As on the PC: the key has no character code, so the program's key
        # test sees its held-back scan code at once.
        self.open()
        self.start("plasma-fixed")
        self.wait_for_text(PROGRAMS["plasma-fixed"][0])
        self.browser.tap("F2")
        end = self.wait_for_end()
        self.assertEqual(end["exitCode"], 0)
        self.assertEqual(end["frames"], 0)
        self.wait_for_text(CLOSING)

    def test_keys_go_to_the_program_only_while_the_screen_has_the_focus(self):
        self.open()
        self.js("window.seen = []; window.addEventListener('keydown', e => seen.push([e.code, e.defaultPrevented]))")
        self.start("plasma-fixed")
        self.wait_for_text(PROGRAMS["plasma-fixed"][0])
        self.js("document.getElementById('fullscreen').focus()")
        self.browser.tap("KeyA")
        time.sleep(0.5)
        self.assertFalse(self.state()["graphics"])
        self.assertEqual(self.js("seen"), [["KeyA", False]])
        # On the screen the key is the program's, and the browser does not act on it.
        self.focus_screen()
        self.browser.tap("F2")
        end = self.wait_for_end()
        self.assertEqual(self.js("seen"), [["KeyA", False], ["F2", True]])
        self.assertEqual(end["frames"], 0)  # a function key: no frame

    def test_two_keys_at_once_at_the_prompt_end_the_program_without_a_frame(self):
        # The second key is in the keyboard's queue when the program looks
        # at it after the first: it ends before its first frame.
        for program in ("plasma-array", "plasma-fixed", "plasma-tricks"):
            with self.subTest(program=program):
                self.open()
                self.start(program)
                self.wait_for_text(PROGRAMS[program][0])
                self.focus_screen()
                self.browser.burst(["KeyA", "KeyB"])
                end = self.wait_for_end()
                self.assertEqual(end["exitCode"], 0)
                self.assertEqual(end["frames"], 0)
                self.wait_for_text(PROGRAMS[program][2])

    def wait_for_reload(self):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            try:
                if self.js("document.readyState === 'complete' && !!window.plasmaPage && window.marker === undefined"):
                    return
            except cdp.ProtocolError:
                pass  # between the two pages
            time.sleep(0.05)
        self.fail("the page was not loaded again")

    def test_outside_full_screen_the_browser_keeps_its_reload_keys(self):
        for code, modifiers in (("F5", 0), ("KeyR", CTRL)):
            with self.subTest(key=("Ctrl+" if modifiers else "") + code):
                self.open()
                self.js("sessionStorage.clear(); window.addEventListener('keydown', e => sessionStorage.seen ="
                        " JSON.stringify(JSON.parse(sessionStorage.seen || '[]').concat([[e.code, e.defaultPrevented]])))")
                self.start("plasma-tricks")
                self.wait_for_text(PROGRAMS["plasma-tricks"][0])
                self.focus_screen()
                self.js("window.marker = 'still here'")
                if modifiers:
                    self.browser.key("ControlLeft", True, CTRL)
                self.browser.tap(code, modifiers)
                self.wait_for_reload()
                seen = self.js("JSON.parse(sessionStorage.seen || '[]')")
                self.assertEqual([s for s in seen if s[0] == code], [[code, False]])
                if modifiers:
                    self.browser.key("ControlLeft", False)

    def test_in_full_screen_with_the_keyboard_lock_the_browsers_keys_are_the_programs(self):
        # Outside full screen Chromium closes the tab on Ctrl+W whatever the
        # page does; in full screen the page holds the keyboard (its lock).
        for code, modifiers in (("KeyW", CTRL), ("KeyR", CTRL), ("F5", 0)):
            with self.subTest(key=("Ctrl+" if modifiers else "") + code):
                self.open("?fps=0")
                self.js("window.marker = 'still here'")
                self.start("plasma-tricks")
                self.wait_for_text(PROGRAMS["plasma-tricks"][0])
                self.browser.tap("Space")
                self.wait("plasmaPage.state().frames > 5")
                self.browser.tap("F11")
                self.wait("document.fullscreenElement !== null", what="full screen")
                self.wait("window.plasmaPage.keyboardLocked", what="the keyboard lock")
                if modifiers:
                    self.browser.key("ControlLeft", True, CTRL)
                self.browser.tap(code, modifiers)
                if modifiers:
                    self.browser.key("ControlLeft", False)
                end = self.wait_for_end()
                self.assertEqual(end["exitCode"], 0)
                self.wait_for_text(CLOSING)
                self.assertEqual(self.js("window.marker"), "still here")

    def test_esc_held_stops_plasma_palette_on_the_port_and_other_keys_do_not(self):
        self.open("?fps=0")
        self.start("plasma-palette")
        self.wait("plasmaPage.state().frames > 10")
        for code in ("Space", "KeyA", "Enter", "F2"):
            self.browser.tap(code)
        time.sleep(0.3)
        self.assertFalse(self.state()["ended"])
        # Still drawing after the other keys. (How many frames come after the
        # Esc press is a race: the poll right after it may already see it.)
        frames = self.state()["frames"]
        self.wait("plasmaPage.state().frames > %d" % (frames + 10), what="frames after the other keys")
        self.assertFalse(self.state()["ended"])
        self.browser.key("Escape", True)  # and held
        end = self.wait_for_end()
        self.assertEqual(end["exitCode"], 0)
        self.browser.key("Escape", False)
        self.wait_for_text([])

    def test_an_instant_tap_of_esc_between_two_polls_is_missed_as_on_the_pc(self):
        # Down and up between two looks at the port: the port shows the last
        # byte (81h, Esc released), so the program draws on; held, Esc stops it.
        self.open("?fps=0")
        self.start("plasma-palette")
        self.wait("plasmaPage.state().frames > 10")
        # Both events in one turn of the page, so no poll comes between them.
        self.js("const c = document.getElementById('screen'); for (const type of ['keydown', 'keyup'])"
                " c.dispatchEvent(new KeyboardEvent(type, {code: 'Escape', key: 'Escape', bubbles: true}))")
        frames = self.state()["frames"]
        self.wait("plasmaPage.state().frames > %d + 20" % frames, what="frames after the instant tap")
        self.assertFalse(self.state()["ended"])
        self.browser.key("Escape", True)  # and held
        end = self.wait_for_end()
        self.assertEqual(end["exitCode"], 0)
        self.browser.key("Escape", False)

    def test_the_stop_button_ends_the_program_as_a_closed_window(self):
        self.open("?fps=0")
        self.start("plasma-array")
        self.wait_for_text(PROGRAMS["plasma-array"][0])
        self.js("document.getElementById('stop').click()")
        end = self.wait_for_end()
        self.assertEqual(end["exitCode"], 0)
        self.wait_for_text(CLOSING)


class Captures(PageTest):
    def downloads(self, pattern):
        return sorted(glob.glob(os.path.join(self.browser.downloads, pattern)))

    def wait_for_download(self, pattern):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            done = [p for p in self.downloads(pattern) if not p.endswith(".crdownload")]
            if done and os.path.getsize(done[-1]) > 0:
                time.sleep(0.3)
                return done[-1]
            time.sleep(0.1)
        self.fail("no download like " + pattern)

    def test_ctrl_f5_saves_the_frame_on_show_as_the_native_indexed_png(self):
        self.open("?fps=0")
        self.start("plasma-fixed")
        self.wait_for_text(PROGRAMS["plasma-fixed"][0])
        self.browser.tap("Space")
        self.wait("plasmaPage.state().frames > 5")
        before = self.state()["frames"]
        self.browser.key("ControlLeft", True, CTRL)
        self.browser.key("F5", True, CTRL)
        self.browser.key("F5", False, CTRL)
        self.browser.key("ControlLeft", False)
        after = self.state()["frames"]
        path = self.wait_for_download("plasma-fixed-*.png")
        self.assertRegex(os.path.basename(path), r"^plasma-fixed-\d{8}-\d{6}\.png$")
        with open(path, "rb") as f:
            pixels, palette = read_indexed_png(f.read())
        candidates = reference_frames("plasma-fixed", range(max(1, before), after + 1))
        matching = [n for n, frame in candidates.items() if frame == pixels]
        self.assertTrue(matching, "the screenshot is none of frames %d..%d" % (before, after))
        self.assertEqual(len(palette), 256)
        self.assertEqual(palette[1], (0, 0, 170))     # the default palette's blue
        self.assertEqual(palette[15], (255, 255, 255))
        # The hot key never reached the program: it is still drawing.
        self.assertFalse(self.state()["ended"])
        self.assertIn("screenshot saved to 'plasma-fixed-", self.state()["status"])

    def test_no_screenshot_in_text_mode(self):
        self.open()
        self.start("plasma-fixed")
        self.wait_for_text(PROGRAMS["plasma-fixed"][0])
        self.js("document.getElementById('screenshot').click()")
        self.assertEqual(self.state()["status"], "no screenshot: the screen is in text mode")
        self.assertFalse(self.state()["graphics"])

    def test_ctrl_f6_records_the_screen_as_webm(self):
        self.open()
        self.start("plasma-tricks")
        self.wait_for_text(PROGRAMS["plasma-tricks"][0])
        self.browser.tap("Space")
        self.wait("plasmaPage.state().frames > 5")
        for press in range(2):
            self.browser.key("ControlLeft", True, CTRL)
            self.browser.tap("F6", CTRL)
            self.browser.key("ControlLeft", False)
            if press == 0:
                self.assertIn("recording to 'plasma-tricks-", self.state()["status"])
                time.sleep(1.5)
        path = self.wait_for_download("plasma-tricks-*.webm")
        with open(path, "rb") as f:
            self.assertEqual(f.read(4), b"\x1a\x45\xdf\xa3")  # an EBML (WebM) file
        self.assertFalse(self.state()["ended"])


class Screen(PageTest):
    def test_the_shape_is_4_3_or_square_pixels(self):
        for query, ratio in (("", 4 / 3), ("?aspect=square", 16 / 10)):
            with self.subTest(query=query):
                self.open(query)
                w, h = self.js("(() => { const r = document.getElementById('screen').getBoundingClientRect();"
                               " return [r.width, r.height]; })()")
                self.assertAlmostEqual(w / h, ratio, places=2)

    def test_the_text_screen_has_the_cells_of_the_shape_chosen_now(self):
        self.open()
        self.start("plasma-fixed")
        self.wait_for_text(PROGRAMS["plasma-fixed"][0])
        width = "plasmaPage.run.textImages.on.width"
        self.assertEqual(self.js(width), 720)  # nine dots a cell, as the CRT shows them
        self.js("document.getElementById('aspect').value = 'square';"
                "document.getElementById('aspect').dispatchEvent(new Event('change'))")
        self.assertEqual(self.js(width), 640)
        colours = self.js("[...new Set(new Uint32Array(plasmaPage.run.textImages.on.data.buffer))]")
        self.assertEqual(sorted(colours), [0xFF000000, 0xFFAAAAAA])  # grey on black
        self.assertEqual(self.rows()[:5], PROGRAMS["plasma-fixed"][0])

    def test_the_canvas_shows_the_frame_through_the_programs_palette(self):
        # One frame a second: between two frames the one shown is the
        # program's current screen, which the screenshot gives as indices and
        # palette.
        self.open("?fps=1")
        self.start("plasma-palette")
        self.wait("plasmaPage.state().frames >= 2", timeout=10)
        time.sleep(0.3)
        shown, png, frames = self.js(
            "(() => { const f = plasmaPage.state().frames;"
            " const b = (a) => { let s = ''; for (const c of a) s += String.fromCharCode(c); return btoa(s); };"
            " return [b(new Uint8Array(plasmaPage.screen.graphicsImage.data.buffer)), b(plasmaPage.run.screenshot()),"
            " f]; })()")
        self.assertEqual(frames, self.state()["frames"], "a frame came in between")
        shown = base64.b64decode(shown)
        pixels, palette = read_indexed_png(base64.b64decode(png))
        self.assertEqual(pixels, reference_frames("plasma-palette", [frames])[frames])
        self.assertGreater(len(set(pixels)), 100)
        for i in range(64000):
            r, g, b = palette[pixels[i]]
            if tuple(shown[4 * i:4 * i + 4]) != (r, g, b, 255):
                self.fail("pixel (%d, %d) shows %s for colour %d, which is %s"
                          % (i % 320, i // 320, tuple(shown[4 * i:4 * i + 4]), pixels[i], (r, g, b)))

    def test_f11_and_alt_enter_toggle_full_screen(self):
        self.open()
        self.start("plasma-fixed")
        self.wait_for_text(PROGRAMS["plasma-fixed"][0])
        self.browser.tap("F11")
        self.wait("document.fullscreenElement && document.fullscreenElement.id === 'screen-box'",
                  what="full screen")
        self.browser.key("Enter", True, ALT)
        self.browser.key("Enter", False, ALT)
        self.wait("document.fullscreenElement === null", what="the end of full screen")
        self.assertFalse(self.state()["graphics"])  # neither key reached the program
        self.assertFalse(self.state()["ended"])


class Layout(PageTest):
    VIEWPORTS = (
        # width, height, a touch screen, the shape, the least width the running picture takes
        (1366, 768, False, "crt", 960),
        (1280, 800, False, "crt", 900),
        (1280, 800, False, "square", 900),
        (1920, 1080, False, "crt", 1350),
        (390, 844, True, "crt", 370),
        (390, 844, True, "square", 370),
        (844, 390, True, "crt", 400),
    )

    def test_the_first_instruction_and_the_whole_running_picture_are_on_screen_without_scrolling(self):
        for width, height, touch, shape, least in self.VIEWPORTS:
            with self.subTest(screen="%d x %d" % (width, height), shape=shape):
                self.open("?fps=0&aspect=" + shape, emulation=device(width, height, touch))
                self.assertEqual(self.js("[innerWidth, innerHeight]"), [width, height])
                self.assertEqual(self.js("document.getElementById('status').textContent"), "Pick a program to start it.")
                left, top, right, bottom = self.rect("#status")
                self.assertGreaterEqual(top, 0)
                self.assertLessEqual(bottom, height, "the first instruction is below the fold")
                # The touch keys on touch screens only.
                self.assertEqual(self.js("getComputedStyle(document.getElementById('touch-keys')).display !== 'none'"),
                                 touch)
                self.start("plasma-tricks")
                self.wait_for_text(PROGRAMS["plasma-tricks"][0])
                self.browser.tap("Space")
                self.wait("plasmaPage.state().frames > 0", what="the first frame")
                self.assertEqual(self.js("[scrollX, scrollY]"), [0, 0])
                left, top, right, bottom = self.rect("#screen")
                self.assertGreaterEqual(left, 0)
                self.assertGreaterEqual(top, 0)
                self.assertLessEqual(right, width)
                self.assertLessEqual(bottom, height, "the picture runs below the fold")
                self.assertGreaterEqual(right - left, least)
                # Nothing lies over it, and the page is no wider than the screen.
                for x, y in ((left + 2, top + 2), (right - 2, top + 2), (left + 2, bottom - 2), (right - 2, bottom - 2),
                             ((left + right) / 2, (top + bottom) / 2)):
                    self.assertEqual(self.js("document.elementFromPoint(%f, %f).id" % (x, y)), "screen", (x, y))
                self.assertLessEqual(self.js("document.documentElement.scrollWidth"), width)


class Touch(PageTest):
    def test_a_tap_on_the_screen_is_a_key_and_the_keys_on_screen_give_enter_and_space(self):
        cases = (
            # program, what is touched to start the animation, what to stop it
            ("plasma-tricks", "#screen", "#screen"),
            ("plasma-fixed", "#touch-keys [data-code=Enter]", "#touch-keys [data-code=Space]"),
            ("plasma-array", "#touch-keys [data-code=Space]", "#touch-keys [data-code=Enter]"),
        )
        for program, start_with, stop_with in cases:
            with self.subTest(program=program):
                self.open(emulation=PHONE)
                self.start(program)
                self.wait_for_text(PROGRAMS[program][0])
                time.sleep(0.2)
                self.assertFalse(self.state()["graphics"])
                self.touch_tap(start_with)
                self.wait("plasmaPage.state().graphics && plasmaPage.state().frames > 0", what="the animation")
                self.assertFalse(self.state()["ended"])
                self.touch_tap(stop_with)
                end = self.wait_for_end()
                self.assertEqual(end["exitCode"], 0)
                self.wait_for_text(CLOSING)

    def test_the_esc_key_on_screen_held_stops_plasma_palette_and_the_others_do_not(self):
        self.open("?fps=0", emulation=PHONE)
        self.start("plasma-palette")
        self.wait("plasmaPage.state().frames > 10")
        for selector in ("#screen", "#touch-keys [data-code=Space]", "#touch-keys [data-code=Enter]"):
            self.touch_tap(selector)
        frames = self.state()["frames"]
        self.wait("plasmaPage.state().frames > %d" % (frames + 10), what="frames after the other keys")
        self.assertFalse(self.state()["ended"])
        x, y = self.centre("#touch-keys [data-code=Escape]")
        self.browser.touch(x, y, True)  # and held
        end = self.wait_for_end()
        self.assertEqual(end["exitCode"], 0)
        self.browser.touch(x, y, False)

    def test_the_text_screen_is_readable_on_a_phone(self):
        self.open(emulation=PHONE)
        self.start("plasma-fixed")
        self.wait_for_text(PROGRAMS["plasma-fixed"][0])
        # Beside the picture, its lines in letters of a size to read, in the
        # width of the phone.
        self.assertEqual(self.js("document.getElementById('screen-text').innerText.trimEnd().split('\\n')"),
                         PROGRAMS["plasma-fixed"][0])
        self.assertGreaterEqual(self.js("parseFloat(getComputedStyle(document.getElementById('screen-text')).fontSize)"), 14)
        left, top, right, bottom = self.rect("#screen-text")
        self.assertGreaterEqual(left, 0)
        self.assertLessEqual(right, 390)
        self.assertGreaterEqual(right - left, 350)
        self.assertGreaterEqual(bottom - top, 5 * 14)  # five lines of 14 pixels at the least
        self.assertLessEqual(bottom, 844)
        self.assertLessEqual(self.js("document.documentElement.scrollWidth"), 390)
        # In mode 13h there is no text to read.
        self.touch_tap("#screen")
        self.wait("plasmaPage.state().graphics")
        self.assertEqual(self.rect("#screen-text")[3] - self.rect("#screen-text")[1], 0)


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


def main():
    global SITE, REFERENCE
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    SITE, REFERENCE = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)


if __name__ == "__main__":
    main()

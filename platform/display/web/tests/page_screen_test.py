"""The page's screen: its shape and cells, the frame through the palette, full
screen, the layout on computers and phones, and touch.
"""

import base64
import time

from page_harness import ALT, CLOSING, PHONE, PROGRAMS, PageTest, device, read_indexed_png, reference_frames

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

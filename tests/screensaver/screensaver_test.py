#!/usr/bin/env python3
"""The programs as screensavers, on an X server of their own (Xvfb): they
draw into a window this test makes, as xscreensaver's own window, and end
when it is destroyed or on SIGTERM.

  screensaver_test.py PROGRAM_BUILD_DIR   (the programs of a build tree)
  screensaver_test.py --installed         (the programs on PATH: the package's test)
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from Xlib import X, display as xdisplay
from Xlib.ext import xtest

BUILD = ""
CLOSING = "comments plasma@example.org is the place to write."

# The default VGA palette's first 64 colours, six bits a component: the 16
# EGA colours, 16 greys, and 24 + 8 of the hue circle (high intensity, high
# then medium saturation). plasma-tricks draws in these.
EGA = [(0, 0, 0), (0, 0, 42), (0, 42, 0), (0, 42, 42), (42, 0, 0), (42, 0, 42), (42, 21, 0), (42, 42, 42),
       (21, 21, 21), (21, 21, 63), (21, 63, 21), (21, 63, 63), (63, 21, 21), (63, 21, 63), (63, 63, 21),
       (63, 63, 63)]
GREYS = [0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63]
HUE_STEPS = [(0, 0, 4), (1, 0, 4), (2, 0, 4), (3, 0, 4), (4, 0, 4), (4, 0, 3), (4, 0, 2), (4, 0, 1),
             (4, 0, 0), (4, 1, 0), (4, 2, 0), (4, 3, 0), (4, 4, 0), (3, 4, 0), (2, 4, 0), (1, 4, 0),
             (0, 4, 0), (0, 4, 1), (0, 4, 2), (0, 4, 3), (0, 4, 4), (0, 3, 4), (0, 2, 4), (0, 1, 4)]
HIGH, MEDIUM = (0, 16, 31, 47, 63), (31, 39, 47, 55, 63)
PALETTE6 = (EGA + [(g, g, g) for g in GREYS] + [tuple(HIGH[s] for s in step) for step in HUE_STEPS] +
            [tuple(MEDIUM[s] for s in step) for step in HUE_STEPS[:8]])
PALETTE = {tuple((c * 255 + 31) // 63 for c in rgb) for rgb in PALETTE6}


def wait_for(condition, seconds, step=0.05):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(step)
    return condition()


class Screensaver(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        read, write = os.pipe()
        cls.server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "640x480x24",
                                       "-nolisten", "tcp", "-noreset"], pass_fds=[write],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            cls.server.kill()
            cls.server.wait()
            raise RuntimeError("Xvfb did not start")
        cls.name = ":" + number
        cls.x = xdisplay.Display(cls.name)
        cls.root = cls.x.screen().root

    @classmethod
    def tearDownClass(cls):
        cls.x.close()
        cls.server.terminate()
        cls.server.wait()

    def setUp(self):
        self.runs = []
        self.work = tempfile.TemporaryDirectory()

    def tearDown(self):
        for run in self.runs:
            if run.poll() is None:
                run.kill()
            run.wait()
            run.stdout.close()
            run.stderr.close()
        self.work.cleanup()

    def make_window(self, width, height):
        window = self.root.create_window(20, 10, width, height, 0, self.x.screen().root_depth,
                                         background_pixel=self.x.screen().white_pixel)
        window.map()
        self.x.sync()
        return window

    def start(self, program, args, xscreensaver_window=None):
        env = dict(os.environ, DISPLAY=self.name)
        env.pop("XSCREENSAVER_WINDOW", None)
        env.pop("WAYLAND_DISPLAY", None)
        if xscreensaver_window is not None:
            env["XSCREENSAVER_WINDOW"] = xscreensaver_window
        path = os.path.join(BUILD, program, program) if BUILD else shutil.which(program)
        self.assertTrue(path, f"no {program} on PATH")
        run = subprocess.Popen([path] + args, env=env, cwd=self.work.name,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True)
        self.runs.append(run)
        return run

    def pixels(self, window, width, height):
        """The window's pixels as (r, g, b), row by row."""
        image = window.get_image(0, 0, width, height, X.ZPixmap, 0xFFFFFFFF)
        data = image.data
        return [(data[i + 2], data[i + 1], data[i]) for i in range(0, width * height * 4, 4)]

    def expect_plasma(self, window, width, height, left, right):
        """The picture fills columns left..right-1 (the 4:3 screen), black on either side."""
        def drawn():
            p = self.pixels(window, width, height)
            middle = [p[y * width + x] for y in range(0, height, 7) for x in range(left, right, 5)]
            return p if len(set(middle)) >= 24 and all(c in PALETTE for c in middle) else None
        p = wait_for(drawn, 20)
        self.assertIsNotNone(p, "no plasma in the window")
        picture = [p[y * width + x] for y in range(height) for x in range(left, right)]
        stray = {c for c in picture if c not in PALETTE}
        self.assertEqual(stray, set(), "colours not in the palette")
        self.assertGreaterEqual(len(set(picture)), 40)
        surround = {p[y * width + x] for y in range(height) for x in list(range(left)) + list(range(right, width))}
        self.assertEqual(surround, {(0, 0, 0)} if left > 0 else set())

    def finish(self, run, seconds=10):
        try:
            out, err = run.communicate(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.fail("the program did not end")
        return run.returncode, out, err

    def test_destroying_the_window_ends_the_run(self):
        # How the window is named; the window's size, and the columns of the
        # 4:3 picture in it.
        cases = [
            ("--window-id decimal", lambda w: (["--window-id=%d" % w.id], None), (400, 150), (100, 300)),
            ("--window-id hex", lambda w: (["--window-id", "0x%x" % w.id], None), (240, 180), (0, 240)),
            ("XSCREENSAVER_WINDOW", lambda w: ([], "0x%x" % w.id), (300, 150), (50, 250)),
            ("XSCREENSAVER_WINDOW with --root", lambda w: (["--root"], "0x%X" % w.id), (200, 300), (0, 200)),
        ]
        for what, how, (width, height), (left, right) in cases:
            with self.subTest(what):
                window = self.make_window(width, height)
                args, variable = how(window)
                run = self.start("plasma-tricks", args, variable)
                # plasma-tricks' 4:3 picture in a 200 x 300 window: 200 x 150, the rest black.
                if height * 4 > width * 3:
                    top = (height - width * 3 // 4) // 2
                    self.expect_plasma_rows(window, width, height, top, top + width * 3 // 4)
                else:
                    self.expect_plasma(window, width, height, left, right)
                self.assertIsNone(run.poll(), "the program ended before its window went")
                window.destroy()
                self.x.sync()
                code, out, err = self.finish(run)
                self.assertEqual((code, err), (0, ""))
                self.assertEqual(out.splitlines()[-1], CLOSING)
                self.assertEqual(len(out.splitlines()), 10)

    def expect_plasma_rows(self, window, width, height, top, bottom):
        """The picture fills rows top..bottom-1, black above and below."""
        def drawn():
            p = self.pixels(window, width, height)
            middle = [p[y * width + x] for y in range(top, bottom, 5) for x in range(0, width, 7)]
            return p if len(set(middle)) >= 24 and all(c in PALETTE for c in middle) else None
        p = wait_for(drawn, 20)
        self.assertIsNotNone(p, "no plasma in the window")
        self.assertEqual({c for c in p[top * width:bottom * width] if c not in PALETTE}, set())
        self.assertEqual(set(p[:top * width] + p[bottom * width:]), {(0, 0, 0)})

    def test_keys_do_not_reach_it_and_sigterm_ends_it(self):
        window = self.make_window(320, 240)
        window.set_input_focus(X.RevertToParent, X.CurrentTime)
        self.x.sync()
        run = self.start("plasma-tricks", ["--window-id=%d" % window.id])
        self.expect_plasma(window, 320, 240, 0, 320)
        space = self.x.keysym_to_keycode(0x20)
        for _ in range(3):
            xtest.fake_input(self.x, X.KeyPress, space)
            xtest.fake_input(self.x, X.KeyRelease, space)
        self.x.sync()
        time.sleep(0.5)
        self.assertIsNone(run.poll(), "a key typed in the window ended the program")
        run.send_signal(signal.SIGTERM)
        code, _, err = self.finish(run)
        self.assertEqual((code, err), (128 + signal.SIGTERM, ""))
        # The window is still there, and still its owner's.
        self.assertEqual(window.get_geometry().width, 320)
        window.destroy()
        self.x.sync()

    def test_root_window(self):
        run = self.start("plasma-tricks", ["--root"])
        # The screen, 640 x 480, is 4:3 itself: all of it.
        self.expect_plasma(self.root, 640, 480, 0, 640)
        run.send_signal(signal.SIGTERM)
        code, _, err = self.finish(run)
        self.assertEqual((code, err), (128 + signal.SIGTERM, ""))

    def test_every_program_draws_and_ends(self):
        for program in ["plasma-array", "plasma-fixed", "plasma-palette"]:
            with self.subTest(program):
                window = self.make_window(160, 120)
                run = self.start(program, ["--window-id=%d" % window.id])
                not_black = wait_for(lambda: len(set(self.pixels(window, 160, 120))) >= 8, 20)
                self.assertTrue(not_black, "nothing drawn")
                window.destroy()
                self.x.sync()
                code, _, err = self.finish(run)
                self.assertEqual((code, err), (0, ""))

    def test_refusals(self):
        window = self.make_window(50, 50)
        cases = [
            (["--window-id=0x1fffff0"], None, "cannot draw into the X window 0x1fffff0: there is no such window"),
            (["--window-id=12ab"], None, "invalid value '12ab' for --window-id"),
            (["--window-id=%d" % window.id, "--display=none"], None, "--window-id draws into an X window, "
             "not with --display=none"),
            ([], "window", "XSCREENSAVER_WINDOW='window' is not a window number"),
        ]
        for args, variable, message in cases:
            with self.subTest(args=args, variable=variable):
                code, out, err = self.finish(self.start("plasma-tricks", args, variable))
                self.assertEqual(code, 2)
                self.assertEqual(out, "")
                self.assertIn(message, err)
        window.destroy()
        self.x.sync()


if __name__ == "__main__":
    where = sys.argv.pop(1)
    BUILD = "" if where == "--installed" else os.path.abspath(where)
    unittest.main()

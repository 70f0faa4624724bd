"""The page's captures: the frame on show as the native indexed PNG, none in
text mode, and the screen recorded.
"""

import glob
import os
import time

from page_harness import CTRL, PROGRAMS, PageTest, read_indexed_png, reference_frames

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

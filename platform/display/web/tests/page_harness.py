"""What the page's tests in a real browser share: the programs' texts as the
page is to show them, the frames of the native frame functions to compare
with, a reader of indexed PNGs, the screens of a phone and a computer, and
the base class that opens the page in headless Chromium and reads its state.
"""

import struct
import subprocess
import time
import unittest
import zlib

import cdp

# Set by the runner (browser_test.py): the built site, and the native tool
# that writes the frames of the native frame functions.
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

#!/usr/bin/env python3
"""Checks in headless Chromium that an animation plays at its frame rate.

    play_speed.py CHROMIUM ANIMATION RATE [--slow]

ANIMATION is made by speed_fixture: frame n shows the colour (n mod 64,
n / 64 mod 64, 32) of the six-bit colour registers. The page shows the image;
the browser's screencast (DevTools protocol over a pipe, no driver needed)
hands over every picture it composes with its time. The frame shown t seconds
after the start must be frame floor(t * RATE), within a frame, plus the
time of one picture of its screen (60 a second). The first second is left
out: the screencast starts with a stall. With --slow, the check is the
opposite: the animation plays at under half its rate (a GIF at 70 frames a
second, whose delays of one hundredth browsers stretch).
"""

import base64
import ctypes
import json
import os
import select
import signal
import subprocess
import sys
import tempfile
import time
import zlib

PAGE = '<!doctype html><body style="margin:0;background:#fff"><img src="{src}"></body>'

# How long the browser may take to answer one call, and to show the pictures
# of the whole measurement.
PR_SET_PDEATHSIG = 1

# Together well within the test's own timeout.
CALL_SECONDS = 15
PICTURES_SECONDS = 30


class Timeout(Exception):
    """A wait that ran out; the text says what was waited for."""


class Browser:
    """Chromium with its DevTools protocol on a pipe (fd 3 in, fd 4 out)."""

    def __init__(self, chromium, profile):
        to_child_r, self.to_child = os.pipe()
        self.from_child, from_child_w = os.pipe()
        # The child sees them as fds 3 and 4 (the pipes are not inherited
        # otherwise).
        def setup():
            # Out of the way first: either may be 3 or 4 already.
            high_r, high_w = os.dup(to_child_r), os.dup(from_child_w)
            os.dup2(high_r, 3)
            os.dup2(high_w, 4)
            os.set_inheritable(3, True)
            os.set_inheritable(4, True)
            # The browser ends with this script, however it ends.
            ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)
        # Its own temporary files go into the profile, and it runs in a
        # process group of its own, so that all of it can be ended.
        scratch = os.path.join(profile, "tmp")
        os.mkdir(scratch)
        self.process = subprocess.Popen(
            [chromium, "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--remote-debugging-pipe", "--window-size=640,480", f"--user-data-dir={profile}", "about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            env=dict(os.environ, TMPDIR=scratch), preexec_fn=setup, close_fds=False, start_new_session=True)
        os.close(to_child_r)
        os.close(from_child_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []

    def send(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_child, json.dumps(message).encode() + b"\0")
        return self.next_id

    def read(self, deadline, what):
        """The next message, if it comes before `deadline` (time.monotonic())."""
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.from_child], [], [], left)[0]:
                raise Timeout(f"waited in vain for {what}")
            chunk = os.read(self.from_child, 1 << 20)
            if not chunk:
                raise RuntimeError("the browser closed its pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=None):
        wanted = self.send(method, params, session)
        deadline = time.monotonic() + CALL_SECONDS
        what = f"the browser's answer to {method} ({CALL_SECONDS} s)"
        m = self.read(deadline, what)
        while m.get("id") != wanted:
            self.events.append(m)
            m = self.read(deadline, what)
        if "error" in m:
            raise RuntimeError(f"{method}: {m['error']}")
        return m.get("result", {})

    def close(self):
        """Ends the browser and every process it started."""
        try:
            self.send("Browser.close")
            self.process.wait(timeout=5)
        except (OSError, subprocess.TimeoutExpired):
            pass
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()
        os.close(self.to_child)
        os.close(self.from_child)


def first_pixel(png):
    """The (r, g, b) of the top-left pixel of an 8-bit RGB or RGBA PNG."""
    pos, idat = 8, b""
    while pos < len(png):
        length = int.from_bytes(png[pos:pos + 4], "big")
        kind = png[pos + 4:pos + 8]
        body = png[pos + 8:pos + 8 + length]
        if kind == b"IHDR" and (body[8] != 8 or body[9] not in (2, 6)):
            raise RuntimeError("not an 8-bit RGB picture")
        if kind == b"IDAT":
            idat += body
        pos += 12 + length
    row = zlib.decompressobj().decompress(idat, 8)
    # The first pixel of the first row is stored as it is under every filter.
    return row[1], row[2], row[3]


def main():
    chromium, animation, rate = sys.argv[1], sys.argv[2], float(sys.argv[3])
    slow = "--slow" in sys.argv[4:]
    warm_up, seconds = 1.0, 3.0
    with open(animation, "rb") as f:
        data = f.read()
    kind = "image/webp" if animation.endswith(".webp") else "image/gif"
    page = "data:text/html;base64," + base64.b64encode(
        PAGE.format(src=f"data:{kind};base64," + base64.b64encode(data).decode()).encode()).decode()

    samples = []
    began = None
    with tempfile.TemporaryDirectory(prefix="play-speed-") as profile:
        browser = Browser(chromium, profile)
        try:
            target = browser.call("Target.createTarget", {"url": page})["targetId"]
            session = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
            browser.call("Page.enable", session=session)
            browser.call("Page.startScreencast", {"format": "png", "maxWidth": 64, "maxHeight": 48,
                                                  "everyNthFrame": 1}, session=session)
            deadline = time.monotonic() + PICTURES_SECONDS
            what = (f"{seconds:.0f} s of pictures of the animation after {warm_up:.0f} s of warming up "
                    f"({PICTURES_SECONDS} s)")
            while not (len(samples) > 1 and samples[-1][0] - samples[0][0] > seconds):
                if time.monotonic() > deadline:
                    raise Timeout(f"waited in vain for {what}")
                m = browser.events.pop(0) if browser.events else browser.read(deadline, what)
                if m.get("method") != "Page.screencastFrame":
                    continue
                p = m["params"]
                browser.send("Page.screencastFrameAck", {"sessionId": p["sessionId"]}, session=session)
                r, g, b = first_pixel(base64.b64decode(p["data"]))
                six = lambda v: round(v * 63 / 255)
                t = p["metadata"]["timestamp"]
                began = began if began is not None else t
                if six(b) == 32 and t - began >= warm_up:
                    samples.append((t, six(r) + 64 * six(g)))
        except Timeout as e:
            print(f"FAIL: {e}; {len(samples)} pictures of the animation came")
            return 1
        finally:
            browser.close()

    if os.environ.get("PLAY_SPEED_SAMPLES"):
        for t, n in samples:
            print(f"{(t - samples[0][0]) * 1000:8.1f} ms  frame {n}")
    if len(samples) < 20:
        print(f"only {len(samples)} pictures of the animation")
        return 1
    # Frame 0 starts at the latest time that no picture contradicts.
    start = max(t - n / rate for t, n in samples)
    worst = max(abs((t - start) * rate - n) for t, n in samples)
    first, last = samples[0], samples[-1]
    shown = (last[1] - first[1]) / (last[0] - first[0])
    step = max(b[0] - a[0] for a, b in zip(samples, samples[1:]))
    print(f"{len(samples)} pictures over {last[0] - first[0]:.2f} s: frames {first[1]}..{last[1]}, "
          f"{shown:.2f} frames a second shown for {rate} recorded; furthest from floor(t x rate): "
          f"{worst:.2f} frames; longest step between pictures {step * 1000:.1f} ms")
    if slow:
        if shown >= rate / 2:
            print(f"FAIL: expected under {rate / 2:.1f} frames a second")
            return 1
        return 0
    allowed = 1.0 + rate / 60.0
    if worst > allowed:
        print(f"FAIL: a picture shows a frame {worst:.2f} frames from floor(t x rate) (allowed {allowed:.2f})")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

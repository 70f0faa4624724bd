"""A small driver for headless Chromium over the DevTools protocol.

The browser talks on two pipes (--remote-debugging-pipe: commands in on fd 3,
replies and events out on fd 4, each message JSON ended by a NUL byte), so no
port is opened and no library is needed. The page under test is served from a
folder by a local HTTP server on 127.0.0.1.
"""

import base64
import select
import fcntl
import functools
import http.server
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time


def find_chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
    }

    def log_message(self, *args):
        pass


class SiteServer:
    """Serves a folder on 127.0.0.1 on a free port, in a thread."""

    def __init__(self, folder):
        handler = functools.partial(QuietHandler, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    @property
    def url(self):
        return "http://127.0.0.1:%d/" % self.httpd.server_address[1]

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class ProtocolError(Exception):
    pass


class Browser:
    def __init__(self, chromium, width=1100, height=1000):
        self.profile = tempfile.mkdtemp(prefix="plasma-chromium-")
        self.downloads = os.path.join(self.profile, "downloads")
        os.mkdir(self.downloads)
        args = [
            chromium,
            "--headless",
            "--disable-gpu",
            "--disable-quic",
            "--no-first-run",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--user-data-dir=" + self.profile,
            "--remote-debugging-pipe",
            "--window-size=%d,%d" % (width, height),
            "about:blank",
        ]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")  # the sandbox refuses to run as root
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        # Out of the way of 3 and 4 before they are put there in the child.
        high_r = fcntl.fcntl(to_browser_r, fcntl.F_DUPFD, 10)
        high_w = fcntl.fcntl(from_browser_w, fcntl.F_DUPFD, 10)
        os.close(to_browser_r)
        os.close(from_browser_w)

        def in_child():
            os.dup2(high_r, 3)
            os.dup2(high_w, 4)

        self.log = tempfile.TemporaryFile()
        self.proc = subprocess.Popen(args, preexec_fn=in_child, pass_fds=(3, 4), stdin=subprocess.DEVNULL,
                                     stdout=self.log, stderr=self.log)
        os.close(high_r)
        os.close(high_w)
        self.next_id = 0
        self.buffer = b""
        self.events = []
        self.session = None
        self.target = None

    # --- The protocol ---

    def _read_message(self, deadline):
        while b"\0" not in self.buffer:
            if time.monotonic() > deadline:
                raise ProtocolError("no answer from the browser in time")

            ready, _, _ = select.select([self.from_browser], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                continue
            chunk = os.read(self.from_browser, 1 << 20)
            if not chunk:
                raise ProtocolError("the browser closed its pipe:\n" + self.browser_log())
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=True, timeout=30):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        data = json.dumps(message).encode() + b"\0"
        while data:
            data = data[os.write(self.to_browser, data):]
        deadline = time.monotonic() + timeout
        while True:
            reply = self._read_message(deadline)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise ProtocolError("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})
            if "method" in reply:
                self.events.append(reply)

    def open(self, url, emulation=()):
        """A new tab with the page, in place of the one before; the
        emulation calls ((method, params), ...) are made before it loads."""
        if self.target:
            try:
                self.call("Target.closeTarget", {"targetId": self.target}, session=False, timeout=5)
            except ProtocolError:
                pass  # closed already (Ctrl+W)
        self.target = target = self.call("Target.createTarget", {"url": "about:blank"}, session=False)["targetId"]
        self.session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True},
                                 session=False)["sessionId"]
        self.call("Page.enable")
        self.call("Runtime.enable")
        self.call("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": self.downloads},
                  session=False)
        for method, params in emulation:
            self.call(method, params)
        self.call("Page.navigate", {"url": url})
        self.wait_for("document.readyState === 'complete' && !!window.plasmaPage", timeout=30)

    def evaluate(self, expression, timeout=30):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True}, timeout=timeout)
        if "exceptionDetails" in result:
            raise ProtocolError("%s: %s" % (expression, json.dumps(result["exceptionDetails"])[:2000]))
        return result["result"].get("value")

    def wait_for(self, expression, timeout=30, what=None):
        """Polls the expression until it is truthy; returns its value."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s" % (what or expression))
            time.sleep(0.05)

    # --- Input, as a keyboard gives it ---

    KEYS = {
        # code: (key, Windows virtual-key code, text)
        "Space": (" ", 32, " "),
        "Enter": ("Enter", 13, "\r"),
        "Escape": ("Escape", 27, None),
        "KeyA": ("a", 65, "a"),
        "KeyB": ("b", 66, "b"),
        "KeyR": ("r", 82, "r"),
        "KeyW": ("w", 87, "w"),
        "F1": ("F1", 112, None),
        "F2": ("F2", 113, None),
        "F5": ("F5", 116, None),
        "F6": ("F6", 117, None),
        "F3": ("F3", 114, None),
        "F7": ("F7", 118, None),
        "F8": ("F8", 119, None),
        "F9": ("F9", 120, None),
        "Pause": ("Pause", 19, None),
        "F11": ("F11", 122, None),
        "ControlLeft": ("Control", 17, None),
        "ArrowUp": ("ArrowUp", 38, None),
    }

    def key(self, code, pressed, modifiers=0, repeat=False):
        params = self.key_params(code, pressed, modifiers)
        params["autoRepeat"] = repeat
        self.call("Input.dispatchKeyEvent", params)

    def tap(self, code, modifiers=0):
        self.key(code, True, modifiers)
        self.key(code, False, modifiers)

    @classmethod
    def key_params(cls, code, pressed, modifiers=0):
        key, vk, text = cls.KEYS[code]
        typed = pressed and text and not modifiers & 2
        params = {"type": ("keyDown" if typed else "rawKeyDown") if pressed else "keyUp", "code": code, "key": key,
                  "windowsVirtualKeyCode": vk, "nativeVirtualKeyCode": vk, "modifiers": modifiers}
        if typed:
            params["text"] = text
        return params

    def burst(self, codes):
        """Each key down and up, all sent before the first answer is read,
        as keys typed at once come from the keyboard."""
        first = self.next_id + 1
        for code in codes:
            for pressed in (True, False):
                self.next_id += 1
                message = {"id": self.next_id, "method": "Input.dispatchKeyEvent", "sessionId": self.session,
                           "params": self.key_params(code, pressed)}
                data = json.dumps(message).encode() + b"\0"
                while data:
                    data = data[os.write(self.to_browser, data):]
        waiting = set(range(first, self.next_id + 1))
        deadline = time.monotonic() + 30
        while waiting:
            reply = self._read_message(deadline)
            if reply.get("id") in waiting:
                if "error" in reply:
                    raise ProtocolError("Input.dispatchKeyEvent: %s" % reply["error"])
                waiting.discard(reply["id"])
            elif "method" in reply:
                self.events.append(reply)

    # --- Touch and the mouse ---

    def touch(self, x, y, down):
        """One finger down at (x, y) in CSS pixels of the page, or up."""
        self.call("Input.dispatchTouchEvent", {"type": "touchStart" if down else "touchEnd",
                                               "touchPoints": [{"x": x, "y": y}] if down else []})

    def touch_tap(self, x, y):
        self.touch(x, y, True)
        self.touch(x, y, False)

    def click(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left", "clickCount": 1})

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def browser_log(self):
        self.log.seek(0)
        return self.log.read().decode(errors="replace")[-4000:]

    def close(self):
        try:
            self.call("Browser.close", session=False, timeout=5)
        except (ProtocolError, OSError):
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)
        shutil.rmtree(self.profile, ignore_errors=True)

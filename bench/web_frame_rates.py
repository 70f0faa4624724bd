"""The programs' unpaced frame rates in the page, in headless Chromium.

    python3 bench/web_frame_rates.py build-web/site

Each program runs unpaced (?fps=0) in a fresh tab; the frames completed over
three seconds give its rate, with the page's share of each frame included.
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "platform", "display", "web", "tests"))
import cdp  # noqa: E402


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    server = cdp.SiteServer(sys.argv[1])
    browser = cdp.Browser(cdp.find_chromium())
    try:
        print("| program | frames/s | µs/frame |")
        print("|---|---|---|")
        for program in ("plasma-array", "plasma-fixed", "plasma-tricks", "plasma-palette"):
            browser.open(server.url + "?fps=0")
            browser.evaluate("document.querySelector('[data-program=\"%s\"]').click()" % program)
            if program != "plasma-palette":
                browser.wait_for("(plasmaPage.textRows()[0] || '').trim() !== ''")
                browser.tap("Space")
            browser.wait_for("plasmaPage.state().frames > 100")
            time.sleep(0.5)
            t0, f0 = time.monotonic(), browser.evaluate("plasmaPage.state().frames")
            time.sleep(3)
            t1, f1 = time.monotonic(), browser.evaluate("plasmaPage.state().frames")
            rate = (f1 - f0) / (t1 - t0)
            print("| %s | %.0f | %.1f |" % (program, rate, 1e6 / rate))
    finally:
        browser.close()
        server.close()


if __name__ == "__main__":
    main()

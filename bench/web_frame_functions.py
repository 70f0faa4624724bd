"""The frame functions as WebAssembly in headless Chromium against native, in one session.

    python3 bench/web_frame_functions.py WEB_BUILD_DIR NATIVE_BUILD_DIR

Runs bench/web/frame_forms.cpp natively (NATIVE_BUILD_DIR/bench/web/plasma_frame_forms,
on core BENCH_CORE if set) and as WebAssembly in a fresh tab of headless Chromium
(WEB_BUILD_DIR/bench/web served on 127.0.0.1), twice each, in turn, and prints for each
program the fastest ns/frame of every form and the WebAssembly form the page uses
against the native plain form.
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "platform", "display", "web", "tests"))
import cdp  # noqa: E402

ROUNDS = 3
PROGRAMS = ("plasma-array", "plasma-fixed", "plasma-tricks", "plasma-palette")
TARGET = 2.5  # the page's form at most this many times the native plain form


def parse(lines, where, best):
    """Keeps the fastest figure of every (where, program, form) seen in the lines."""
    for line in lines:
        words = line.split()
        if len(words) == 4 and words[0] == "frame":
            key = (where, words[1], words[2])
            best[key] = min(best.get(key, float("inf")), float(words[3]))


def native_run(binary):
    command = [binary]
    core = os.environ.get("BENCH_CORE")
    if core:
        command = ["taskset", "-c", core] + command
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout.splitlines()


def web_run(browser, url):
    browser.open(url)
    browser.wait_for("window.benchLines && window.benchLines.some(l => l.startsWith('done'))", timeout=240,
                     what="the frame functions' timings")
    return browser.evaluate("window.benchLines")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    site = os.path.join(sys.argv[1], "bench", "web")
    binary = os.path.join(sys.argv[2], "bench", "web", "plasma_frame_forms")
    for need in (os.path.join(site, "frame_forms.wasm"), binary):
        if not os.path.exists(need):
            sys.exit("web_frame_functions.py: no %s (make web; a native build with benchmarks)" % need)
    best = {}
    server = cdp.SiteServer(site)
    browser = cdp.Browser(cdp.find_chromium())
    try:
        for _ in range(ROUNDS):
            parse(native_run(binary), "native", best)
            parse(web_run(browser, server.url), "web", best)
    finally:
        browser.close()
        server.close()
    print("ns/frame, fastest of %d rounds of 7 runs; × = the page's form against the native plain form" % ROUNDS)
    print("| program | native plain | native chosen | web plain | web chosen | × native plain | target |")
    print("|---|---:|---:|---:|---:|---:|---|")
    for program in PROGRAMS:
        def figure(where, chosen):
            forms = sorted(f for (w, p, f) in best if w == where and p == program)
            if not chosen:
                return best.get((where, program, "plain")), "plain"
            other = [f for f in forms if f != "plain"] or ["plain"]
            return best.get((where, program, other[0])), other[0]
        native_plain, _ = figure("native", False)
        native_chosen, native_form = figure("native", True)
        web_plain, _ = figure("web", False)
        web_chosen, web_form = figure("web", True)
        ratio = web_chosen / native_plain
        print("| %s | %.0f | %.0f (%s) | %.0f | %.0f (%s) | %.2f | ≤ %.1f×: %s |" % (
            program, native_plain, native_chosen, native_form, web_plain, web_chosen, web_form, ratio, TARGET,
            "met" if ratio <= TARGET else "missed"))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Prints the benchmark results as one table.

Usage: report.py FRAMES.json [WHOLE_PROGRAM.json [BACKENDS.json]]

FRAMES.json is the JSON output of plasma_bench, WHOLE_PROGRAM.json that of
whole_program.py, BACKENDS.json that of plasma_bench_backends.
"""

import json
import sys

# The series, slowest first: each is compared with the one before it.
SERIES = [("plasma-array", "Array"), ("plasma-fixed", "Fixed"), ("plasma-tricks", "Tricks"),
          ("plasma-palette", "Palette")]
# Backend benchmarks and their rows.
BACKENDS = [("BM_TerminalFullChange", "terminal, all cells"),
            ("BM_TerminalTypicalChange", "terminal, animation"),
            ("BM_Terminal256TypicalChange", "terminal 256, anim."),
            ("BM_WindowPresent/real_time", "window (offscreen)"),
            ("BM_CaptureGif/real_time", "record GIF"),
            ("BM_CaptureGifCrt/real_time", "record GIF 1600x1200"),
            ("BM_CaptureWebp/real_time", "record WebP"),
            ("BM_CaptureWebpCrt/real_time", "record WebP 1600x1200"),
            ("BM_CaptureMp4/real_time", "record MP4 1600x1200"),
            ("BM_CaptureScreenshotPng/real_time", "screenshot PNG")]
UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def load_benchmarks(path):
    """Name -> entry, the median of the repetitions where there are several."""
    with open(path) as f:
        data = json.load(f)
    plain, medians = {}, {}
    for b in data["benchmarks"]:
        if b.get("error_occurred"):
            continue
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                medians[b["run_name"]] = b
        else:
            plain.setdefault(b["name"], b)
    plain.update(medians)
    return data.get("context", {}), plain


def ns_per_iteration(entry):
    return entry["real_time"] * UNIT_NS[entry.get("time_unit", "ns")]


def cpu_model():
    fields = {}
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                key, _, value = line.partition(":")
                fields.setdefault(key.strip(), value.strip())
    except OSError:
        pass
    name = fields.get("model name", "unknown processor")
    if "cpu family" in fields:
        name += f" (family {fields['cpu family']}, model {fields.get('model', '?')})"
    return name


def frames_text(n):
    """10^3 for 1000, 3*10^4 for 30000."""
    exponent = len(str(n)) - 1
    lead = n // 10**exponent
    if lead * 10**exponent != n:
        return str(n)
    return f"10^{exponent}" if lead == 1 else f"{lead}*10^{exponent}"


def fmt(value, pattern, missing="-"):
    return missing if value is None else format(value, pattern)


def main():
    context, bench = load_benchmarks(sys.argv[1])
    whole = {}
    if len(sys.argv) > 2:
        with open(sys.argv[2]) as f:
            whole = json.load(f)
    if len(sys.argv) > 3:
        bench.update(load_benchmarks(sys.argv[3])[1])

    memset = bench.get("BM_Memset64000")
    memset_ns = ns_per_iteration(memset) if memset else None
    clock = bench.get("BM_CoreClock")
    ghz = clock["GHz"] if clock else None

    header = ["program", "table us", "ns/frame", "frames/s", "ns/pixel", "cycles/px", "x memset",
              "vs previous", "vs C", "fps 10^4 run", "fps running", "peak RSS KiB", "paced CPU", "bytes/frame"]
    rows = []
    previous = None
    for program, key in SERIES:
        frame = bench.get(f"BM_{key}Frame")
        if not frame:
            continue
        ns = ns_per_iteration(frame)
        pixels = frame["pixels"]
        per_pixel = ns / pixels
        table = bench.get(f"BM_{key}BuildTable")
        baseline = bench.get(f"BM_{key}FrameC")
        if previous:
            vs_previous = f"{previous[0] / ns:.2f}x ({previous[1] / per_pixel:.2f}x/px)"
        else:
            vs_previous = "-"
        w = whole.get(program)
        process = running = rss = paced = None
        if w:
            process = f"{w['fps']:.0f} ({(w['fps'] * ns / 1e9 - 1) * 100:+.0f}%)"
            if w.get("running_fps"):
                running = f"{w['running_fps']:.0f} ({(w['running_fps'] * ns / 1e9 - 1) * 100:+.0f}%)"
            small, large = w["memory_small"], w["memory_large"]
            rss = f"{small['max_rss_kib']} / {large['max_rss_kib']} ({frames_text(small['frames'])} / {frames_text(large['frames'])})"
            paced = f"{w['paced']['cpu_share'] * 100:.1f}%"
        rows.append([
            program,
            fmt(ns_per_iteration(table) / 1e3 if table else None, ".1f"),
            f"{ns:.0f}",
            f"{1e9 / ns:.0f}",
            f"{per_pixel:.3f}",
            fmt(per_pixel * ghz if ghz else None, ".2f"),
            fmt(ns / memset_ns if memset_ns else None, ".1f"),
            vs_previous,
            f"{ns_per_iteration(baseline) / ns:.2f}x" if baseline else "-",
            process or "-",
            running or "-",
            rss or "-",
            paced or "-",
            "-",
        ])
        previous = (ns, per_pixel)
    if memset_ns:
        rows.append(["memset 64000", "-", f"{memset_ns:.0f}", f"{1e9 / memset_ns:.0f}",
                     f"{memset_ns / 64000:.4f}", fmt(memset_ns / 64000 * ghz if ghz else None, ".3f"),
                     "1.0", "-", "-", "-", "-", "-", "-", "-"])
    # The backends: what presenting one frame costs.
    for name, label in BACKENDS:
        b = bench.get(name)
        if not b:
            continue
        ns = ns_per_iteration(b)
        row = [label, "-", f"{ns:.0f}", f"{1e9 / ns:.0f}", "-", "-", fmt(ns / memset_ns if memset_ns else None, ".1f")]
        row += ["-"] * 6
        row.append(f"{b['bytes_per_frame']:.0f}" if "bytes_per_frame" in b else "-")
        rows.append(row)

    widths = [max(len(str(r[i])) for r in [header] + rows) for i in range(len(header))]
    line = lambda cells: "  ".join(str(c).ljust(w) if i == 0 else str(c).rjust(w)
                                   for i, (c, w) in enumerate(zip(cells, widths)))
    print(f"Measured on {cpu_model()}, core clock "
          f"{fmt(ghz, '.2f', '?')} GHz (from a chain of dependent additions)")
    print(line(header))
    print(line(["-" * w for w in widths]))
    for r in rows:
        print(line(r))
    print()
    print("ns/frame: one frame of the pure frame function over a run of consecutive frames (median of the")
    print("repetitions); x memset: ns/frame over a memset of the 64000-byte surface; vs previous: speed-up per")
    print("frame (and per pixel drawn) over the program before in the series; vs C: speed-up over a direct")
    print("plain-C version of the same computation at -O2; fps 10^4 run: a headless process of 10^4 frames")
    print("without pacing, start-up included (and its difference from the frame function); fps running: the")
    print("same process once running, from a short and a long run; peak RSS at 10^3 and at the long run;")
    print(f"paced CPU: share of one core in a {10}-second headless run at 70 frames a second.")
    if any(bench.get(name) for name, _ in BACKENDS):
        print("terminal: encoding a 160 x 60-cell picture (true colour unless 256), every cell anew or each")
        print("plasma frame after the one before; window: palette, upload, scaled copy and present of one frame")
        print("into a 960 x 720 window with SDL's offscreen video driver (wall time); record: one full-screen")
        print("plasma-tricks frame into a recording (every pixel changed), wall time on the program's thread.")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Prints the benchmark results as one table.

Usage: report.py FRAMES.json [WHOLE_PROGRAM.json [CORES.json [BACKENDS.json]]]

FRAMES.json is the JSON output of plasma_bench, WHOLE_PROGRAM.json that of
whole_program.py, CORES.json that of plasma_bench_cores, BACKENDS.json that of
plasma_bench_backends.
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
    """Name -> entry: the fastest of the repetitions (a shared machine only ever
    slows a run down)."""
    with open(path) as f:
        data = json.load(f)
    fastest = {}
    for b in data["benchmarks"]:
        if b.get("error_occurred") or b.get("run_type") == "aggregate":
            continue
        name = b.get("run_name", b["name"])
        if name not in fastest or b["real_time"] < fastest[name]["real_time"]:
            fastest[name] = b
    return data.get("context", {}), fastest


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


# Each program's bound in cycles a pixel on this kind of core, and why.
# The memset's is measured; the others follow from the work per pixel.
BOUNDS = {
    "plasma-array": (5 / 3, "5 memory operations a pixel (3 look-ups, RowOffset, the store), 3 a cycle"),
    "plasma-fixed": (5 / 3, "5 memory operations a pixel (3 look-ups, RowOffset, the store), 3 a cycle"),
    "plasma-tricks": (None, "the memset of the screen"),
    "plasma-palette": (2.0, "the chain: one addition and one shift a pixel, one cycle each"),
}
# The targets: (what, test on the row's figures).
TARGETS = {
    "plasma-array": ("vs C >= 2.5", lambda r: r["vs_c"] >= 2.5),
    "plasma-fixed": ("vs C >= 2", lambda r: r["vs_c"] >= 2),
    "plasma-tricks": ("<= 2x memset", lambda r: r["x_memset"] <= 2),
    "plasma-palette": ("<= 2.2 cycles/px", lambda r: r["cycles"] is not None and r["cycles"] <= 2.2),
}
HEADLESS_LIMIT = 0.05


def main():
    context, bench = load_benchmarks(sys.argv[1])
    whole = {}
    if len(sys.argv) > 2:
        with open(sys.argv[2]) as f:
            whole = json.load(f)
    cores = load_benchmarks(sys.argv[3])[1] if len(sys.argv) > 3 else {}
    if len(sys.argv) > 4:
        bench.update(load_benchmarks(sys.argv[4])[1])

    memset = bench.get("BM_Memset64000")
    memset_ns = ns_per_iteration(memset) if memset else None
    clock = bench.get("BM_CoreClock")
    ghz = clock["GHz"] if clock else None

    header = ["program", "ns/frame", "cycles/px", "bound", "x bound", "x memset", "fair C ns", "vs C",
              "vs previous /px", "target", "10^5 run", "peak RSS KiB", "paced CPU"]
    rows = []
    previous = None
    for program, key in SERIES:
        frame = bench.get(f"BM_{key}Frame")
        if not frame:
            continue
        ns = ns_per_iteration(frame)
        per_pixel = ns / frame["pixels"]
        cycles = per_pixel * ghz if ghz else None
        baseline = bench.get(f"BM_{key}FrameC")
        c_ns = ns_per_iteration(baseline) if baseline else None
        bound, _ = BOUNDS[program]
        if bound is None and memset_ns and ghz:
            bound = memset_ns / 64000 * ghz
        r = {"vs_c": c_ns / ns if c_ns else 0, "x_memset": ns / memset_ns if memset_ns else 99, "cycles": cycles}
        what, test = TARGETS[program]
        headless = rss = paced = None
        w = whole.get(program)
        if w:
            large = w["memory_large"]
            # The wall time of the long run against as many frames of the frame function.
            small = w["memory_small"]
            # The fastest long run, less the short run (which holds the same
            # start-up), per frame against the frame function.
            wall = min(r["wall_s"] for r in w.get("long_runs", [large]))
            per_frame = (wall - small["wall_s"]) / (large["frames"] - small["frames"])
            excess = per_frame / (ns * 1e-9) - 1
            start_ms = (small["wall_s"] - small["frames"] * per_frame) * 1e3
            headless = f"{excess * 100:+.1f}% {'ok' if abs(excess) <= HEADLESS_LIMIT else 'MISSED'} +{start_ms:.0f} ms"
            rss = f"{small['max_rss_kib']} / {large['max_rss_kib']} ({frames_text(small['frames'])} / {frames_text(large['frames'])})"
            paced = f"{w['paced']['cpu_share'] * 100:.1f}%"
        rows.append([
            program,
            f"{ns:.0f}",
            fmt(cycles, ".2f"),
            fmt(bound, ".2f"),
            fmt(cycles / bound if cycles and bound else None, ".2f"),
            fmt(ns / memset_ns if memset_ns else None, ".2f"),
            fmt(c_ns, ".0f"),
            f"{c_ns / ns:.2f}x" if c_ns else "-",
            f"{previous / per_pixel:.2f}x" if previous else "-",
            f"{what}: {'ok' if test(r) else 'MISSED'}",
            headless or "-",
            rss or "-",
            paced or "-",
        ])
        previous = per_pixel
    # The exact parallel renderer of plasma-palette, on one core and on several.
    parallel = bench.get("BM_PaletteFrameBracketed")
    c_palette = bench.get("BM_PaletteFrameC")
    if parallel:
        ns = ns_per_iteration(parallel)
        vs_c = ns_per_iteration(c_palette) / ns if c_palette else 0
        rows.append(["palette, bracketed", f"{ns:.0f}", fmt(ns / 64000 * ghz if ghz else None, ".2f"), "-", "-",
                     fmt(ns / memset_ns if memset_ns else None, ".2f"), "-", f"{vs_c:.2f}x", "-",
                     f"vs C >= 5: {'ok' if vs_c >= 5 else 'MISSED'}", "-", "-", "-"])
    if memset_ns:
        rows.append(["memset 64000", f"{memset_ns:.0f}", fmt(memset_ns / 64000 * ghz if ghz else None, ".3f"),
                     "-", "-", "1.00"] + ["-"] * 7)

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
    print("ns/frame: one frame of the pure frame function over a run of consecutive frames, on one core (fastest")
    print("of the repetitions); cycles/px from the core clock; bound: the fewest cycles a pixel this core can")
    print("spend on the program's work per pixel (below), x bound how far from it; x memset: over a memset of the")
    print("64000-byte screen; fair C: the plain-C version of the same work at -O2; vs previous: speed per pixel")
    print("over the program before in the series; 10^5 run: a headless process's time a frame over 10^5 frames (the")
    print("fastest of three runs, less a run of 10^3 frames) against the frame function, and its start-up (process,")
    print("libraries, table) in ms; peak RSS at 10^3 and 10^5 frames; paced")
    print(f"CPU: share of one core in a 10-second headless run at 70 frames a second.")
    for program, (_, why) in BOUNDS.items():
        print(f"  bound of {program}: {why}")

    # The several-core curve.
    curve = sorted(((int(name.split("/")[1]), ns_per_iteration(b)) for name, b in cores.items()
                    if name.startswith("BM_PaletteFrameBracketedCores/")), key=lambda x: x[0])
    if curve:
        one = curve[0][1]
        print()
        print("plasma-palette's bracketed renderer over several cores, one frame (fastest ns/frame, speed-up):")
        print("  " + "   ".join(f"{n} cores: {ns:.0f} ({one / ns:.2f}x)" for n, ns in curve))

    # The backends: what presenting one frame costs.
    backend_rows = []
    for name, label in BACKENDS:
        b = bench.get(name)
        if b:
            backend_rows.append((label, ns_per_iteration(b), b.get("bytes_per_frame")))
    for name, b in sorted(bench.items()):
        if name.startswith("BM_TerminalFrame"):
            base, cols, lines = name.split("/")[:3]
            mode = base[len("BM_TerminalFrame"):]
            backend_rows.append((f"terminal {mode} {cols} x {lines}", ns_per_iteration(b), b.get("bytes_per_frame")))
    if backend_rows:
        print()
        print("Backends, one frame: " + "; ".join(
            f"{label} {ns / 1e3:.0f} us" + (f" ({bytes_ / 1e3:.0f} kB)" if bytes_ else "") for label, ns, bytes_ in backend_rows))
        print("(terminal, all cells / animation: encoding a 160 x 60-cell picture, every cell anew or each plasma")
        print("frame after the one before; terminal MODE C x L: scaling and encoding for a terminal of C x L cells,")
        print("every cell changed; window: palette, upload, scaled copy and present into a 960 x 720 window with SDL's")
        print("offscreen video driver; record: one full-screen plasma-tricks frame into a recording, every pixel")
        print("changed, wall time on the program's thread; screenshot: one PNG of the screen.)")


if __name__ == "__main__":
    main()

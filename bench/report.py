#!/usr/bin/env python3
"""Prints the benchmark results as tables no wider than 100 columns.

Usage: report.py [--core N] [--cores LIST] FRAMES.json [WHOLE_PROGRAM.json [CORES.json [BACKENDS.json]]]

--core and --cores name the cores that the runs were pinned to.

FRAMES.json is the JSON output of plasma_bench, WHOLE_PROGRAM.json that of
whole_program.py, CORES.json that of plasma_bench_cores, BACKENDS.json that of
plasma_bench_backends.
"""

import argparse
import json
import os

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


def cpu_fields():
    """The first processor's fields in /proc/cpuinfo."""
    fields = {}
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if not line.strip():
                    break
                key, _, value = line.partition(":")
                fields.setdefault(key.strip(), value.strip())
    except OSError:
        pass
    return fields


def cache_sizes():
    """'L1d 48K, L2 1024K, L3 32768K' from the first core's caches in sysfs."""
    base = "/sys/devices/system/cpu/cpu0/cache"
    out = []
    try:
        for entry in sorted(os.listdir(base)):
            if not entry.startswith("index"):
                continue
            def read(name):
                with open(os.path.join(base, entry, name)) as f:
                    return f.read().strip()
            kind = read("type")
            if kind == "Instruction":
                continue
            out.append(f"L{read('level')}{'d' if kind == 'Data' else ''} {read('size')}")
    except OSError:
        pass
    return ", ".join(out)


def machine_lines():
    """The processor as it names itself, and what it has."""
    f = cpu_fields()
    name = f.get("model name", "unknown processor")
    if "cpu family" in f:
        name += f", family {f['cpu family']} model {f.get('model', '?')}"
    flags = set(f.get("flags", "").split())
    units = [u for u, need in (("SSE2", {"sse2"}), ("AVX2", {"avx2"}), ("AVX-512", {"avx512f", "avx512bw"}))
             if need <= flags]
    lines = [f"Processor: {name} ({f.get('vendor_id', '?')})"]
    lines.append(f"  vector units: {', '.join(units) or 'none'}; caches: {cache_sizes() or 'unknown'}")
    return lines


def frames_text(n):
    """10^3 for 1000, 3*10^4 for 30000."""
    exponent = len(str(n)) - 1
    lead = n // 10**exponent
    if lead * 10**exponent != n:
        return str(n)
    return f"10^{exponent}" if lead == 1 else f"{lead}*10^{exponent}"


def fmt(value, pattern, missing="-"):
    return missing if value is None else format(value, pattern)


def table(header, rows, right_from=1):
    """Lines of a table: columns as wide as their widest cell."""
    widths = [max(len(str(r[i])) for r in [header] + rows) for i in range(len(header))]
    line = lambda cells: "  ".join(str(c).ljust(w) if i < right_from else str(c).rjust(w)
                                   for i, (c, w) in enumerate(zip(cells, widths))).rstrip()
    return [line(header), line(["-" * w for w in widths])] + [line(r) for r in rows]


# Each program's bound in cycles a pixel on this kind of core, and why.
# The memset's is measured; the others follow from the work per pixel.
BOUNDS = {
    "plasma-array": (5 / 3, "5 memory operations a pixel (3 look-ups, RowOffset, the store), 3 a cycle"),
    "plasma-fixed": (1.0, "PutPixel: 3 memory operations a pixel (colour, RowOffset, store), 3 a cycle"
                          "\n    the AVX-512 form's look-ups are in registers"),
    "plasma-tricks": (None, "the memset of the screen"),
    "plasma-palette": (2.0, "the chain: one addition and one shift a pixel, one cycle each"),
}
# The targets: (what, test on the row's figures).
TARGETS = {
    "plasma-array": (">= 8x C", lambda r: r["vs_c"] >= 8),
    "plasma-fixed": (">= 4x C", lambda r: r["vs_c"] >= 4),
    "plasma-tricks": ("<= 1.5x memset", lambda r: r["x_memset"] <= 1.5),
    "plasma-palette": ("<= 2.0 c/px", lambda r: r["cycles"] is not None and r["cycles"] <= 2.0),
    "bracketed": (">= 12x C", lambda r: r["vs_c"] >= 12),
}
FORMS = ["plain", "sse2", "avx2", "avx512"]
HEADLESS_LIMIT = 0.05


def fair_c(bench, key):
    """The faster of the C versions (gcc, clang): (ns, compiler), or (None, None)."""
    found = [(ns_per_iteration(b), compiler) for compiler, b in
             (("gcc", bench.get(f"BM_{key}FrameC")), ("clang", bench.get(f"BM_{key}FrameCClang"))) if b]
    return min(found) if found else (None, None)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--core", default="?")
    parser.add_argument("--cores", default="?")
    parser.add_argument("files", nargs="+")
    opts = parser.parse_args()
    files = opts.files
    context, bench = load_benchmarks(files[0])
    whole = {}
    if len(files) > 1:
        with open(files[1]) as f:
            whole = json.load(f)
    cores = load_benchmarks(files[2])[1] if len(files) > 2 else {}
    backends = load_benchmarks(files[3])[1] if len(files) > 3 else {}

    memset = bench.get("BM_Memset64000")
    memset_ns = ns_per_iteration(memset) if memset else None
    clock = bench.get("BM_CoreClock")
    ghz = clock["GHz"] if clock else None

    out = machine_lines()
    out.append(f"  core clock {fmt(ghz, '.2f', '?')} GHz (a chain of dependent additions)")
    out.append(f"  one-core runs on core {opts.core}, the several-core curve on cores {opts.cores}")
    out.append("")

    # The frame functions.
    rows = []
    for program, key in SERIES:
        frame = bench.get(f"BM_{key}Frame")
        if not frame:
            continue
        ns = ns_per_iteration(frame)
        cycles = ns / frame["pixels"] * ghz if ghz else None
        c_ns, compiler = fair_c(bench, key)
        bound, _ = BOUNDS[program]
        if bound is None and memset_ns and ghz:
            bound = memset_ns / 64000 * ghz
        r = {"vs_c": c_ns / ns if c_ns else 0, "x_memset": ns / memset_ns if memset_ns else 99, "cycles": cycles}
        what, test = TARGETS[program]
        rows.append([program, f"{ns:.0f}", fmt(cycles, ".2f"), fmt(cycles / bound if cycles and bound else None, ".2f"),
                     fmt(ns / memset_ns if memset_ns else None, ".2f"), fmt(c_ns, ".0f"), compiler or "-",
                     f"{c_ns / ns:.1f}x" if c_ns else "-", f"{what}: {'ok' if test(r) else 'MISSED'}"])
    parallel = bench.get("BM_PaletteFrameBracketed")
    if parallel:
        ns = ns_per_iteration(parallel)
        c_ns, compiler = fair_c(bench, "Palette")
        r = {"vs_c": c_ns / ns if c_ns else 0}
        what, test = TARGETS["bracketed"]
        rows.append(["bracketed (*)", f"{ns:.0f}", fmt(ns / 64000 * ghz if ghz else None, ".2f"), "-",
                     fmt(ns / memset_ns if memset_ns else None, ".2f"), fmt(c_ns, ".0f"), compiler or "-",
                     f"{c_ns / ns:.1f}x" if c_ns else "-", f"{what}: {'ok' if test(r) else 'MISSED'}"])
    if memset_ns:
        rows.append(["memset 64000", f"{memset_ns:.0f}", fmt(memset_ns / 64000 * ghz if ghz else None, ".3f"),
                     "-", "1.00", "-", "-", "-", "-"])
    out += table(["frame function", "ns/frame", "cyc/px", "x bound", "x memset", "fair C ns", "C by", "vs C",
                  "target"], rows)
    out += [
        "ns/frame: one frame of the frame function in the form it chose, over a run of consecutive",
        "frames, one core, the fastest repetition; cyc/px from the core clock; x bound: over the fewest",
        "cycles a pixel this core can spend on the program's work (below); fair C: the faster of the",
        "plain-C versions built by gcc and by clang at -O2. (*) plasma-palette's bracketed renderer,",
        "which works its column sums once a frame (outside the program's cost model).",
    ]
    for program, (_, why) in BOUNDS.items():
        out.append(f"  bound of {program}: {why}")

    # Every form of each frame function.
    form_rows = []
    for program, key in SERIES + [("bracketed", "PaletteFrameBracketed")]:
        found = {f: bench.get(f"BM_{key}FrameForm/{f}") or bench.get(f"BM_{key}Form/{f}") for f in FORMS}
        if not any(found.values()):
            continue
        c_ns, _ = fair_c(bench, "Palette" if program == "bracketed" else key)
        cells = []
        for f in FORMS:
            b = found[f]
            cells.append(f"{ns_per_iteration(b):.0f} ({c_ns / ns_per_iteration(b):.1f}x)" if b and c_ns else
                         f"{ns_per_iteration(b):.0f}" if b else "-")
        form_rows.append([program] + cells)
    if form_rows:
        out += ["", "Each vector form (PLASMA_VECTOR_FORM), ns/frame (x the fair C):"]
        out += table(["program"] + FORMS, form_rows)

    # The form that draws while a number is changed (--set), at the original
    # numbers: the same frames, with the numbers read at run time.
    tunable_rows = []
    for program, key in SERIES:
        frame, tunable = bench.get(f"BM_{key}Frame"), bench.get(f"BM_{key}FrameTunable")
        if not frame or not tunable:
            continue
        ns, tns = ns_per_iteration(frame), ns_per_iteration(tunable)
        tunable_rows.append([program, f"{ns:.0f}", f"{tns:.0f}", f"{tns / ns:.1f}x"])
    if tunable_rows:
        out += ["", "With numbers changed (--set), the plain form that takes them, at the original numbers:"]
        out += table(["program", "original ns/frame", "changeable ns/frame", "slower by"], tunable_rows)

    # The whole programs headless.
    whole_rows = []
    for program, _ in SERIES:
        w = whole.get(program)
        frame = bench.get(f"BM_{dict(SERIES)[program]}Frame")
        if not w or not frame:
            continue
        ns = ns_per_iteration(frame)
        large, small = w["memory_large"], w["memory_small"]
        wall = min(r["wall_s"] for r in w.get("long_runs", [large]))
        per_frame = (wall - small["wall_s"]) / (large["frames"] - small["frames"])
        excess = per_frame / (ns * 1e-9) - 1
        start_ms = (small["wall_s"] - small["frames"] * per_frame) * 1e3
        whole_rows.append([program, f"{per_frame * 1e9:.0f}",
                           f"{excess * 100:+.1f}% {'ok' if abs(excess) <= HEADLESS_LIMIT else 'MISSED'}",
                           f"{start_ms:.0f}", f"{small['max_rss_kib']} / {large['max_rss_kib']}",
                           f"{w['paced']['cpu_share'] * 100:.1f}%"])
        sizes = f"{frames_text(small['frames'])} / {frames_text(large['frames'])}"
    if whole_rows:
        out += ["", "The programs headless, on the same core:"]
        out += table(["program", "ns/frame", "vs function", "start ms", "peak RSS KiB", "paced CPU"], whole_rows)
        out += [f"ns/frame: the fastest of three long runs less a short one, over their frames; peak RSS after",
                f"{sizes} frames; paced CPU: share of one core at 70 frames a second over 10 s."]

    # The several-core curve.
    curve = sorted(((int(name.split("/")[1]), ns_per_iteration(b)) for name, b in cores.items()
                    if name.startswith("BM_PaletteFrameBracketedCores/")), key=lambda x: x[0])
    handover = cores.get("BM_HandOver/real_time") or cores.get("BM_HandOver")
    if curve:
        one = curve[0][1]
        c_ns, _ = fair_c(bench, "Palette")
        out += ["", "The bracketed renderer over several cores (persistent spinning workers), one frame:"]
        out += table(["cores", "ns/frame", "speed-up", "vs C"],
                     [[str(n), f"{ns:.0f}", f"{one / ns:.2f}x", f"{c_ns / ns:.1f}x" if c_ns else "-"]
                      for n, ns in curve])
        if handover:
            out.append(f"A hand-over (start a waiting worker and see it done) costs {ns_per_iteration(handover):.0f} ns.")

    # The backends: what presenting one frame costs.
    backend_rows = []
    for name, label in BACKENDS:
        b = backends.get(name)
        if b:
            backend_rows.append([label, f"{ns_per_iteration(b) / 1e3:.0f}",
                                 f"{b['bytes_per_frame'] / 1e3:.0f}" if b.get("bytes_per_frame") else "-"])
    for name, b in sorted(backends.items()):
        if name.startswith("BM_TerminalFrame"):
            base, cols, lines = name.split("/")[:3]
            backend_rows.append([f"terminal {base[len('BM_TerminalFrame'):]} {cols} x {lines}",
                                 f"{ns_per_iteration(b) / 1e3:.0f}",
                                 f"{b['bytes_per_frame'] / 1e3:.0f}" if b.get("bytes_per_frame") else "-"])
    if backend_rows:
        out += ["", "Backends, one frame:"]
        out += table(["backend", "us/frame", "kB/frame"], backend_rows)
        out += [
            "terminal, all cells / animation: encoding a 160 x 60-cell picture, every cell anew or each frame",
            "after the one before; terminal MODE C x L: scaling and encoding for C x L cells, every cell changed;",
            "window: palette, upload, scaled copy and present into 960 x 720 (SDL's offscreen driver); record:",
            "one full-screen frame into a recording, wall time on the program's thread; screenshot: one PNG.",
        ]
    print("\n".join(out))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Runs each built program headless as a whole process and writes what it
measured as JSON:

- frames a second of a run of 10^4 frames without pacing, and the rate once
  running (from the difference of a short and a long run, so without the
  start-up);
- peak resident memory at 10^3 and at 10^5 frames (fewer for a program whose
  10^5 frames would take too long; the count used is recorded);
- the share of one core used in a 10-second run paced at 70 frames a second.

The unpaced runs go to the core named by PLASMA_BENCH_CORE, if set, as the
frame benchmarks do.

Usage: whole_program.py BUILD_DIR OUT.json
"""

import json
import os
import subprocess
import sys
import tempfile
import time

PROGRAMS = ["plasma-array", "plasma-fixed", "plasma-tricks", "plasma-palette"]
FPS_FRAMES = 10_000
SMALL_FRAMES = 1_000
LARGE_FRAMES = 100_000
# A long run that would take more than this is cut to fit it.
LARGE_BUDGET_SECONDS = 30.0
PACED_FPS = 70
PACED_SECONDS = 10


# The peak memory of a process started from here would include this
# interpreter's: Linux carries the peak of the forked copy over the exec.
# /usr/bin/time is small, so the peak it reports for its child is the
# program's own.
TIME = "/usr/bin/time"
CORE = os.environ.get("PLASMA_BENCH_CORE")
PIN = ["taskset", "-c", CORE] if CORE else []


def start(binary, frames, fps):
    report = tempfile.NamedTemporaryFile(prefix="rss-", suffix=".txt", delete=False)
    report.close()
    args = [TIME, "-f", "%M", "-o", report.name] + (PIN if fps == 0 else []) + [
        binary, "--display=none", "--frames", str(frames), "--fps", str(fps)]
    proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    proc.frames, proc.report = frames, report.name
    return proc, time.perf_counter()


def finish(proc, started):
    """Waits for the process; returns its wall time, CPU time and peak RSS."""
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - started
    proc.returncode = os.waitstatus_to_exitcode(status)
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    with open(proc.report) as f:
        lines = f.read().split()
    os.unlink(proc.report)
    if proc.returncode != 0:
        raise RuntimeError(f"{proc.args[-6]} exited with {proc.returncode}: {err.strip()}")
    return {
        "frames": proc.frames,
        "wall_s": wall,
        # The times of a reaped process include those of its reaped children.
        "cpu_s": usage.ru_utime + usage.ru_stime,
        "max_rss_kib": int(lines[-1]),
    }


def run(binary, frames, fps=0):
    return finish(*start(binary, frames, fps))


def run_plain(binary, frames):
    """Wall time of a run without the time wrapper, for the frame rate."""
    args = PIN + [binary, "--display=none", "--frames", str(frames), "--fps", "0"]
    started = time.perf_counter()
    subprocess.run(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - started


def main():
    build_dir, out_path = sys.argv[1], sys.argv[2]
    binaries = {p: os.path.join(build_dir, p, p) for p in PROGRAMS}
    binaries = {p: b for p, b in binaries.items() if os.access(b, os.X_OK)}
    results = {}

    # The paced runs mostly sleep: run them side by side, one at a time
    # afterwards would only cost wall time.
    paced = {p: start(b, PACED_FPS * PACED_SECONDS, PACED_FPS) for p, b in binaries.items()}

    for program, binary in binaries.items():
        wall = run_plain(binary, FPS_FRAMES)
        r = {"fps_frames": FPS_FRAMES, "fps_wall_s": wall, "fps": FPS_FRAMES / wall}
        per_frame = wall / FPS_FRAMES
        large = LARGE_FRAMES
        if per_frame * large > LARGE_BUDGET_SECONDS:
            large = max(10 * SMALL_FRAMES, int(LARGE_BUDGET_SECONDS / per_frame) // 1000 * 1000)
        r["memory_small"] = run(binary, SMALL_FRAMES)
        r["memory_large"] = run(binary, large)
        # Two more long runs: the fastest is compared with the frame function.
        r["long_runs"] = [r["memory_large"]] + [run(binary, large) for _ in range(2)]
        # The rate once running: the start-up (loading, the table) cancels out.
        extra = r["memory_large"]["wall_s"] - r["memory_small"]["wall_s"]
        r["running_fps"] = (large - SMALL_FRAMES) / extra if extra > 0 else None
        results[program] = r

    for program, (proc, started) in paced.items():
        p = finish(proc, started)
        p["cpu_share"] = p["cpu_s"] / p["wall_s"]
        results[program]["paced"] = p

    with open(out_path, "w") as f:
        json.dump(results, f, indent=2)


if __name__ == "__main__":
    main()

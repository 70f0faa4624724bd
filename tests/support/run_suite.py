#!/usr/bin/env python3
"""The stages of `make test`, each said in a line, with what a reader needs.

    run_suite.py build BUILD_DIR JOBS [TARGET]
        Builds; prints one line, or the whole log when the build fails (the
        log stays in BUILD_DIR/build.log either way).
    run_suite.py ctest BUILD_DIR JOBS [CTEST_ARGUMENT]...
        Runs ctest in BUILD_DIR with a TMPDIR of its own: the lines of the
        tests that pass are left out, a failure is shown in full, and ctest's
        closing lines follow. Then the TMPDIR must be empty and no process of
        the run may be running (a virtual X server, a window manager, a
        browser, a program): what is left is listed, ended and removed, and
        the stage fails.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PASSED = re.compile(r"^\s*Start\s+\d+: |^\s*\d+/\d+ Test\s+#\d+: .* Passed\s+[0-9.]+ sec$")


def build(build_dir, jobs, targets=()):
    command = ["cmake", "--build", build_dir, "-j", jobs]
    if targets:
        command += ["--target", *targets]
    log_path = os.path.join(build_dir, "build.log")
    with open(log_path, "w") as log:
        code = subprocess.call(command, stdout=log, stderr=subprocess.STDOUT)
    with open(log_path) as log:
        lines = log.read().splitlines()
    warnings = [line for line in lines if "warning:" in line]
    if code != 0:
        print("\n".join(lines))
        print(f"{build_dir}: the build FAILED (the whole log is in {log_path})")
        return code
    for line in warnings:
        print(line)
    print(f"{build_dir}: built {' '.join(targets) or 'everything'}, {len(warnings)} warnings")
    return 0


def processes_of_run(tmpdir):
    """(pid, command) of the processes whose TMPDIR is the run's, but this one's."""
    wanted = b"TMPDIR=" + os.fsencode(tmpdir)
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                env = f.read().split(b"\0")
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                command = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:
            continue
        if wanted in env and command:
            found.append((int(entry), command))
    return found


def nothing_left(tmpdir):
    """True when the run left nothing; else says what, ends it and removes it."""
    # A process that is ending may need a moment to go.
    deadline = time.monotonic() + 5
    while processes_of_run(tmpdir) and time.monotonic() < deadline:
        time.sleep(0.1)
    left = processes_of_run(tmpdir)
    entries = sorted(os.listdir(tmpdir))
    for pid, command in left:
        print(f"LEFT RUNNING: pid {pid}: {command[:200]}")
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    for name in entries:
        print(f"LEFT IN TMPDIR: {name}")
    shutil.rmtree(tmpdir, ignore_errors=True)
    if left or entries:
        print(f"FAIL: the tests left {len(left)} processes running and {len(entries)} files or folders "
              f"in their TMPDIR")
        return False
    print("Nothing left behind: the tests' TMPDIR is empty and none of their processes runs.")
    return True


def run_ctest(build_dir, jobs, arguments):
    tmpdir = tempfile.mkdtemp(prefix="plasma-suite-")
    env = dict(os.environ, TMPDIR=tmpdir)
    command = ["ctest", "--output-on-failure", "-j", jobs] + arguments
    process = subprocess.Popen(command, cwd=build_dir, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True, errors="replace")
    for line in process.stdout:
        if not PASSED.match(line.rstrip("\n")):
            print(line, end="", flush=True)
    code = process.wait()
    if not nothing_left(tmpdir):
        code = code or 1
    return code


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "build":
        return build(sys.argv[2], sys.argv[3], sys.argv[4:])
    if len(sys.argv) >= 4 and sys.argv[1] == "ctest":
        return run_ctest(sys.argv[2], sys.argv[3], sys.argv[4:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())

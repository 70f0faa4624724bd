#!/usr/bin/env python3
"""Prints the core that was idlest over half a second (from /proc/stat), for
the one-core benchmark runs on a machine that other work shares.

Usage: quiet_core.py [COUNT]   (COUNT > 1: the COUNT idlest, comma-separated)
"""

import sys
import time


def idle_times():
    out = {}
    with open("/proc/stat") as f:
        for line in f:
            fields = line.split()
            if fields[0].startswith("cpu") and fields[0] != "cpu":
                values = [int(v) for v in fields[1:]]
                out[int(fields[0][3:])] = (values[3] + values[4], sum(values))  # idle + iowait, total
    return out


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 1
    before = idle_times()
    time.sleep(0.5)
    after = idle_times()
    share = {c: (after[c][0] - before[c][0]) / max(1, after[c][1] - before[c][1]) for c in after if c in before}
    idlest = sorted(share, key=lambda c: (-share[c], -c))[:count]
    print(",".join(str(c) for c in sorted(idlest)))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Prints the innermost loop of each program's frame function as the compiler
built it (objdump), one listing per form of the function (the AVX2 one that
this processor runs, the plain one of other processors).

Usage: inner_loops.py BUILD_DIR
"""

import os
import re
import subprocess
import sys

# Program, library, function, and what the pixel loop's body must hold (its
# colour store or the pixel step), so that the loops of the column and row
# parts are passed over.
BYTE_STORE = r"^mov\s+%[a-d0-9]+[lb],"
LIBRARIES = [
    ("plasma-array", "libplasma_array_core.a", r"plasma_array::(\(anonymous namespace\)::DrawFrameAvx2|DrawFramePlain)\(",
     BYTE_STORE),
    ("plasma-fixed", "libplasma_fixed_core.a", r"plasma_fixed::(\(anonymous namespace\)::DrawFrameAvx2|DrawFramePlain)\(",
     BYTE_STORE),
    ("plasma-tricks", "libplasma_tricks_core.a", r"plasma_tricks::(\(anonymous namespace\)::DrawFrameAvx2|DrawFramePlain)\(",
     r"^(v?packuswb|shr\s+\$0xa)"),
    ("plasma-palette", "libplasma_palette_core.a",
     r".*plasma_palette::\(anonymous namespace\)::DrawFrameOf<false, (true|false)>", r"^shr\w*\s+\$0x5"),
]
FUNCTION = re.compile(r"^[0-9a-f]+ <(.*)>:$")
INSN = re.compile(r"^\s*([0-9a-f]+):\s+(\S+)\s*(.*)$")
BRANCH = re.compile(r"^j\w+$")


def functions(path):
    """Name -> list of (address, mnemonic, operands)."""
    text = subprocess.run(["objdump", "-d", "--no-show-raw-insn", "-C", path], check=True,
                          capture_output=True, text=True).stdout
    out, current = {}, None
    for line in text.splitlines():
        m = FUNCTION.match(line)
        if m:
            current = out.setdefault(m.group(1), [])
            continue
        m = INSN.match(line)
        if m and current is not None:
            current.append((int(m.group(1), 16), m.group(2), m.group(3)))
    return out


def is_pixel_store(mnemonic, operands):
    """A move of a byte register or a vector register to memory."""
    m = re.match(r"(%\w+),.*\)$", operands.strip())
    if not m or not re.match(r"v?mov", mnemonic) or re.match(r"v?mov(s[sd]|q|d|lp[sd]|hp[sd])$", mnemonic):
        return False
    reg = m.group(1)
    return reg in ("%al", "%bl", "%cl", "%dl") or reg.endswith(("b", "il", "pl")) or "mm" in reg


def innermost_loop(insns, require):
    """The shortest backward branch around a pixel store, an instruction that
    matches `require` and no return."""
    best = None
    for addr, mnemonic, operands in insns:
        if not BRANCH.match(mnemonic) or mnemonic == "jmp":
            continue
        target = operands.split()[0] if operands else ""
        try:
            target = int(target, 16)
        except ValueError:
            continue
        if target >= addr or (best is not None and addr - target >= best[1] - best[0]):
            continue
        body = [(m, o) for a, m, o in insns if target <= a <= addr]
        if (any(is_pixel_store(m, o) for m, o in body) and any(re.match(require, f"{m} {o}") for m, o in body)
                and not any(m == "ret" for m, _ in body)):
            best = (target, addr)
    if best is None:
        return []
    return [x for x in insns if best[0] <= x[0] <= best[1]]


def main():
    build_dir = sys.argv[1]
    for program, library, symbol, require in LIBRARIES:
        path = os.path.join(build_dir, program, library)
        if not os.path.exists(path):
            continue
        for name, insns in functions(path).items():
            if not re.match(symbol, name):
                continue
            loop = innermost_loop(insns, require)
            form = "AVX2" if "Avx2" in name else "spelt out" if "true>" in name else "plain"
            title = f"{program} ({form})"
            print(f"== {title}: innermost loop of the frame, {len(loop)} instructions")
            for addr, mnemonic, operands in loop:
                operands = re.sub(r"<[^>]*>", "", operands).strip()
                print(f"  {addr:6x}:  {mnemonic:8} {operands}")
            print()


if __name__ == "__main__":
    main()

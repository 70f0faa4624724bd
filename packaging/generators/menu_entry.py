"""The menu entry, and the icons at each size."""

import os
import re
import subprocess
import tempfile

from .help_text import parse_help, run_help, write_file


def desktop(program, out, title):
    """The menu entry: named by TITLE (what sets the program apart), its
    generic name and comment from the summary line of --help."""
    help = parse_help(run_help(program))
    summary = help.summary.rstrip(".")
    what = summary.split(":")[0]
    generic = re.sub(r"^The ", "", what)
    generic = generic[:1].upper() + generic[1:]
    text = ("[Desktop Entry]\n"
            "Type=Application\n"
            f"Name={title}\n"
            f"GenericName={generic}\n"
            f"Comment={summary}\n"
            f"Exec={help.program} --display=window\n"
            f"Icon={help.program}\n"
            "Terminal=false\n"
            "Categories=Game;Amusement;\n"
            "Keywords=plasma;demo;VGA;DOS;screensaver;\n")
    write_file(out, text)


# -- icons --------------------------------------------------------------------

# At 16 and 24 pixels a frame scaled down is a blur of colours; there each
# program's icon is drawn for its size, a motif in a few flat colours that
# tells it from the others: rings in a square on black (the real-number
# plasma's square), diamonds in a square (the fixed-point one's stepped
# arithmetic), waves of column and row sums over the whole icon, and the
# palette plasma's red and green blobs.
MOTIF_SIZES = (16, 24)
MOTIF_COLOURS = {
    "rings": [(255, 255, 255), (255, 0, 255), (0, 0, 255), (0, 255, 255)],
    "diamonds": [(255, 255, 85), (255, 0, 0), (255, 0, 255), (255, 255, 255)],
    "waves": [(125, 0, 255), (255, 0, 125), (255, 125, 255), (255, 255, 255)],
    "blobs": [(0, 0, 0), (243, 0, 0), (0, 243, 0), (243, 243, 243)],
}


def motif_pixel(kind, size, x, y):
    import math
    colours = MOTIF_COLOURS[kind]
    u, v = (2 * x + 1) / size - 1, (2 * y + 1) / size - 1  # -1 .. 1, at pixel centres
    if kind in ("rings", "diamonds"):
        margin = 2 / 16 * 2  # two pixels of black at 16 (three at 24)
        if max(abs(u), abs(v)) > 1 - margin:
            return (0, 0, 0)
        r = math.hypot(u, v) if kind == "rings" else abs(u) + abs(v)
        return colours[int(r * (3.2 if kind == "rings" else 2.4)) % len(colours)]
    if kind == "waves":
        f = math.sin(3.2 * u) + math.sin(3.2 * v)  # -2 .. 2
        return colours[min(int((f + 2) / 4 * len(colours)), len(colours) - 1)]
    f = math.sin(2.6 * u + 0.4) * math.sin(2.6 * v - 0.3)
    if abs(f) > 0.8:
        return colours[3]
    return colours[1] if f > 0.2 else colours[2] if f < -0.2 else colours[0]


def draw_motif(kind, size, out):
    pixels = bytearray()
    for y in range(size):
        for x in range(size):
            pixels += bytes(motif_pixel(kind, size, x, y))
    with tempfile.TemporaryDirectory() as tmp:
        ppm = os.path.join(tmp, "motif.ppm")
        with open(ppm, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (size, size) + bytes(pixels))
        subprocess.run(["convert", ppm, "-strip", "-type", "TrueColor", f"PNG24:{out}"], check=True)


def icons(program, frame, outdir, sizes, motif=None):
    if motif is not None and motif not in MOTIF_COLOURS:
        raise ValueError(f"no motif {motif!r}: one of {', '.join(sorted(MOTIF_COLOURS))}")
    with tempfile.TemporaryDirectory() as tmp:
        shot = os.path.join(tmp, "frame.png")
        subprocess.run([program, "--display=none", f"--frames={frame}", f"--screenshot={shot}"],
                       check=True, stdout=subprocess.DEVNULL)
        # The picture without its black surround, the middle of it in the shape
        # it has on a CRT (pixels 1.2 times as tall as wide), made square.
        geometry = subprocess.run(["convert", shot, "-trim", "-format", "%w %h", "info:"],
                                  capture_output=True, text=True, check=True).stdout.split()
        width, height = int(geometry[0]), int(geometry[1])
        crop_w = min(width, round(height * 1.2))
        crop_h = min(height, round(crop_w / 1.2))
        for size in sizes:
            out = os.path.join(outdir, f"{size}x{size}", "apps", os.path.basename(program) + ".png")
            os.makedirs(os.path.dirname(out), exist_ok=True)
            if motif and size in MOTIF_SIZES:
                draw_motif(motif, size, out)
                continue
            subprocess.run(["convert", shot, "-trim", "+repage", "-gravity", "center",
                            "-crop", f"{crop_w}x{crop_h}+0+0", "+repage", "-filter", "box",
                            "-resize", f"{size}x{size}!", "-strip", "-type", "TrueColor",
                            f"PNG24:{out}"], check=True)

#!/usr/bin/env python3
"""Makes the files a Debian system expects beside a program, from the built
program itself, so they follow its options without being edited:

  generate.py manpage    PROGRAM OUT.1.gz VERSION INCLUDE...  (help2man on --help)
  generate.py completion PROGRAM OUT                          (bash completion from --help)
  generate.py zsh        PROGRAM OUT                          (zsh completion from --help)
  generate.py fish       PROGRAM OUT                          (fish completion from --help)
  generate.py desktop    PROGRAM OUT TITLE                    (menu entry, GenericName and Comment from --help)
  generate.py icons      PROGRAM FRAME OUTDIR [--motif=KIND] SIZE...  (one of its own frames, scaled;
                                                              at 16 and 24 pixels the motif KIND)
  generate.py xscreensaver PROGRAM OUT TITLE                  (its xscreensaver settings, from --help)
  generate.py metainfo   PROGRAM OUT ID TITLE VERSION CHANGELOG SCREENSHOT_URL  (AppStream)

The --help text is the one source: its usage line, its summary line, and an
entry for each option under "Options:", written as

  --name=ARG    description      (ARG: an UPPER-CASE name, or values a|b|c)
  --name ARG    description
  -n, --name    description      (a flag)

with continuation lines indented to the description column. An option's
values are the a|b|c of its argument, or the run of one-word items that ends
its description ("auto (default), none (headless), terminal or window").
A FILE argument completes file names, restricted to the formats its
description names (".gif", "PNG"). A description that says "comma-separated"
takes a list: each item completes on its own.
"""

import dataclasses
import gzip
import os
import re
import shlex
import subprocess
import sys
import tempfile


@dataclasses.dataclass
class Option:
    names: list          # "-h", "--help"
    arg: str = ""        # "MODE", "crt|square", "" for a flag
    joined: bool = False  # written --name=ARG
    description: str = ""

    @property
    def long_name(self):
        return next((n for n in self.names if n.startswith("--")), self.names[0])

    @property
    def values(self):
        if "|" in self.arg:
            return self.arg.split("|")
        if not self.arg or self.is_file:
            return []
        return description_values(self.description)

    @property
    def is_file(self):
        return self.arg.endswith("FILE")

    @property
    def is_list(self):
        return "comma-separated" in self.description

    @property
    def file_formats(self):
        # ".webp", or a name of two capitals or more: "PNG", "GIF", "WebP", "MP4".
        found = re.findall(r"(?<![\w.])\.([a-z0-9]{2,5})\b", self.description)
        found += [w.lower() for w in re.findall(r"\b([A-Z][A-Za-z0-9]{2,4})\b", self.description)
                  if w != self.arg and sum(c.isupper() for c in w) >= 2]
        return sorted(set(found))


@dataclasses.dataclass
class Help:
    program: str
    summary: str
    options: list


OPTION_LINE = re.compile(r"^  (-[^ ].*?)(?:  +(\S.*))?$")
OPTION_NAME = re.compile(r"^(-[-\w]*)(?:(=| )(\S+))?$")


def description_values(description):
    """The one-word items that end a description, when there are two or more."""
    text = re.sub(r"\([^)]*\)", "", description)
    text = text.split(":")[-1]
    items = [i.strip() for i in re.split(r",|\bor\b", text)]
    run = []
    for item in reversed(items):
        if not re.fullmatch(r"[\w+-]+", item):
            break
        run.insert(0, item)
    return run if len(run) >= 2 else []


def parse_help(text):
    lines = text.splitlines()
    usage = re.match(r"^Usage: (\S+)", lines[0] if lines else "")
    if not usage:
        raise ValueError("the help does not start with a usage line")
    summary = lines[1].strip() if len(lines) > 1 else ""
    options = []
    in_options = False
    for line in lines:
        if line == "Options:":
            in_options = True
            continue
        if not in_options:
            continue
        if not line.strip():
            if options:
                break
            continue
        match = OPTION_LINE.match(line)
        if match:
            signature, description = match.group(1), match.group(2) or ""
            names, arg, joined = [], "", False
            for part in signature.split(", "):
                name = OPTION_NAME.match(part.strip())
                if not name:
                    raise ValueError(f"cannot read the option entry {line!r}: two spaces must part "
                                     "the option from its description")
                names.append(name.group(1))
                if name.group(3):
                    arg, joined = name.group(3), name.group(2) == "="
            options.append(Option(names, arg, joined, description))
        elif line.startswith("      ") and options:
            options[-1].description += " " + line.strip()
        else:
            raise ValueError(f"cannot read the help line {line!r}")
    if not options:
        raise ValueError("the help lists no options")
    return Help(usage.group(1), summary, options)


def run_help(program):
    result = subprocess.run([program, "--help"], capture_output=True, text=True, check=True)
    return result.stdout


def write_file(path, data):
    mode = "wb" if isinstance(data, bytes) else "w"
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, mode) as f:
        f.write(data)


# -- the manual page ---------------------------------------------------------

INCLUDE_SECTION = re.compile(r"^\[[<=>]?([^\]]+)\]\s*$")
PART_HEADING = re.compile(r"^([A-Z][A-Za-z ]*):")
SEE_ALSO_ENTRY = re.compile(r"^\.BR\s+(\S+)\s+\((\d)\),?\s*$")


def include_sections(texts):
    """The sections the include files give, upper-case."""
    return {m.group(1).strip().upper() for text in texts for line in text.splitlines()
            if (m := INCLUDE_SECTION.match(line))}


def help_for_manpage(text, sections):
    """The help without the parts after its options ("Keys:", "Exit status:").

    Each of them must be a section of the include files (KEYS, EXIT STATUS),
    which say the same in the manual page's own form: help2man would make
    them a subsection of OPTIONS, breaking their paragraphs wherever the
    indentation changes."""
    lines = text.splitlines(keepends=True)
    try:
        start = lines.index("Options:\n")
    except ValueError:
        raise ValueError("the help has no line \"Options:\"") from None
    end = start + 1
    while end < len(lines) and lines[end].startswith(" "):
        end += 1
    for line in lines[end:]:
        part = PART_HEADING.match(line)
        if part and part.group(1).upper() not in sections:
            raise ValueError(f"the help's part {part.group(1)!r} after the options has no section "
                             f"[{part.group(1).upper()}] in the include files")
        if line.strip() and not line.startswith(" ") and not part:
            raise ValueError(f"cannot place the help line {line.rstrip()!r} after the options")
    return "".join(lines[:end]).rstrip("\n") + "\n"


def see_also_without(text, program):
    """An include file's SEE ALSO entries (".BR name (1)" lines) without the
    page's own program, the commas between the others mended."""
    out, entries, in_see_also = [], [], False

    def flush():
        for i, (name, section) in enumerate(entries):
            out.append(f".BR {name} ({section})" + ("," if i + 1 < len(entries) else ""))
        entries.clear()

    for line in text.splitlines():
        section = INCLUDE_SECTION.match(line)
        if section:
            flush()
            in_see_also = section.group(1).strip().upper() == "SEE ALSO"
        elif in_see_also and (entry := SEE_ALSO_ENTRY.match(line)):
            if entry.group(1).replace("\\-", "-") != program:
                entries.append((entry.group(1), entry.group(2)))
            continue
        else:
            flush()
        out.append(line)
    flush()
    return "\n".join(out) + "\n"


def manpage(program, out, version, includes):
    help_text = run_help(program)
    help = parse_help(help_text)
    # NAME: what comes before the summary's colon ("The full-screen plasma").
    what = help.summary.split(":")[0].rstrip(".")
    what = what[:1].lower() + what[1:]
    texts = []
    for include in includes:
        with open(include) as f:
            texts.append(see_also_without(f.read(), help.program))
    trimmed = help_for_manpage(help_text, include_sections(texts))
    with tempfile.TemporaryDirectory() as tmp:
        # help2man runs this in place of the program: the help as trimmed,
        # the program itself for anything else.
        stand_in = os.path.join(tmp, help.program)
        write_file(os.path.join(tmp, "help.txt"), trimmed)
        write_file(stand_in, "#!/bin/sh\n"
                             f"if [ \"$1\" = --help ]; then cat {shlex.quote(os.path.join(tmp, 'help.txt'))}\n"
                             f"else exec {shlex.quote(os.path.abspath(program))} \"$@\"; fi\n")
        os.chmod(stand_in, 0o755)
        command = ["help2man", "--no-info", "--section=1", f"--version-string={version}",
                   f"--name={what}", f"--output={os.path.join(tmp, 'page.1')}"]
        for i, text in enumerate(texts):
            write_file(os.path.join(tmp, f"include{i}.h2m"), text)
            command.append(f"--include={os.path.join(tmp, f'include{i}.h2m')}")
        subprocess.run(command + [stand_in], check=True)
        with open(os.path.join(tmp, "page.1"), "rb") as f:
            roff = f.read()
    # help2man names the program by the path it ran; the page names the command.
    roff = roff.replace(stand_in.encode(), help.program.encode())
    write_file(out, gzip.compress(roff, compresslevel=9, mtime=0))


# -- bash completion ----------------------------------------------------------

def completion(program, out):
    help = parse_help(run_help(program))
    function = "_" + re.sub(r"\W", "_", help.program)
    arms = []
    numeric = []
    for option in help.options:
        if not option.arg:
            continue
        pattern = " | ".join(option.names)
        values = option.values
        if option.is_list and values:
            body = [f"local items='{' '.join(values)}'",
                    'if [[ $cur == *,* ]]; then',
                    '    COMPREPLY=($(compgen -P "${cur%,*}," -W "$items" -- "${cur##*,}"))',
                    'else',
                    '    COMPREPLY=($(compgen -W "$items" -- "$cur"))',
                    'fi',
                    'compopt -o nospace']
        elif values:
            body = [f"COMPREPLY=($(compgen -W '{' '.join(values)}' -- \"$cur\"))"]
        elif option.is_file:
            formats = option.file_formats
            if len(formats) == 1:
                body = [f"_filedir '{formats[0]}'"]
            elif formats:
                body = [f"_filedir '@({'|'.join(formats)})'"]
            else:
                body = ["_filedir"]
        else:
            numeric.extend(option.names)
            continue
        arms.append(f"        {pattern})\n" + "".join(f"            {b}\n" for b in body) +
                    "            return\n            ;;\n")
    if numeric:
        arms.append(f"        {' | '.join(numeric)})\n            return\n            ;;\n")
    offered = []
    for option in help.options:
        for name in option.names:
            offered.append(name + "=" if option.joined and name.startswith("--") else name)
    text = (
        f"# bash completion for {help.program}: made from `{help.program} --help` when the\n"
        f"# program was built, so it offers exactly the options and values the program takes.\n"
        f"# shellcheck shell=bash\n\n"
        f"{function}()\n"
        "{\n"
        "    local cur prev words cword split\n"
        "    _init_completion -s || return\n\n"
        "    case $prev in\n"
        f"{''.join(arms)}"
        "    esac\n"
        "    $split && return\n\n"
        f"    COMPREPLY=($(compgen -W '{' '.join(offered)}' -- \"$cur\"))\n"
        "    [[ ${COMPREPLY-} == *= ]] && compopt -o nospace\n"
        "} &&\n"
        f"    complete -F {function} {help.program}\n\n"
        "# ex: filetype=sh\n")
    write_file(out, text)


# -- zsh and fish completion -----------------------------------------------------

def first_phrase(description):
    """An option's description as a shell shows it beside the option: up to
    the first colon or semicolon outside brackets, at most a line."""
    text, depth = "", 0
    for c in description:
        depth += c == "("
        depth -= c == ")"
        if c in ":;" and depth == 0:
            break
        text += c
    text = text.strip()
    return text if len(text) <= 60 else text[:57].rsplit(" ", 1)[0] + "..."


def zsh_quote(text):
    return text.replace("'", "'\\''")


def zsh(program, out):
    help = parse_help(run_help(program))
    specs = []
    for option in help.options:
        description = zsh_quote(first_phrase(option.description).replace("[", "\\[").replace("]", "\\]"))
        names = option.names
        exclusion = f"({' '.join(names)})" if len(names) > 1 else ""
        if option.arg:
            values = option.values
            message = option.arg.lower() if "|" not in option.arg else "value"
            if option.is_list and values:
                action = f"_sequence compadd - {' '.join(values)}"
            elif values:
                action = f"({' '.join(values)})"
            elif option.is_file:
                formats = option.file_formats
                pattern = "*." + formats[0] if len(formats) == 1 else "*.(" + "|".join(formats) + ")" if formats else ""
                action = f"_files -g \"{pattern}\"" if pattern else "_files"
            else:
                action = " "
            # Every option that takes a value takes it after "=" or as the next word.
            forms = [n + ("=" if n.startswith("--") else "+") for n in names]
            tail = f"[{description}]:{message}:{action}"
        else:
            forms = names
            tail = f"[{description}]"
        for form in forms:
            specs.append(f"'{zsh_quote(exclusion)}{form}{tail}'")
    text = (
        f"#compdef {help.program}\n"
        f"# zsh completion for {help.program}: made from `{help.program} --help` when the\n"
        f"# program was built, so it offers exactly the options and values the program takes.\n\n"
        "_arguments -s -S \\\n" + " \\\n".join("  " + spec for spec in specs) + "\n")
    write_file(out, text)


def fish_quote(text):
    return "'" + text.replace("\\", "\\\\").replace("'", "\\'") + "'"


def fish(program, out):
    help = parse_help(run_help(program))
    function = "__" + re.sub(r"\W", "_", help.program) + "_files"
    lines = [f"# fish completion for {help.program}: made from `{help.program} --help` when the",
             "# program was built, so it offers exactly the options and values the program takes.", "",
             "# File names of the given extensions (a regular expression), and directories.",
             f"function {function}",
             "    set -l token (commandline -ct | string replace -r -- '^--[^=]*=' '')",
             "    for f in $token*",
             "        if test -d $f",
             "            echo $f/",
             "        else if string match -qir -- '\\.('$argv[1]')$' $f",
             "            echo $f",
             "        end",
             "    end",
             "end", "",
             f"# No file names but where an option writes a file.",
             f"complete -c {help.program} -f"]
    for option in help.options:
        flags = []
        for name in option.names:
            flags.append(f"-l {name[2:]}" if name.startswith("--") else f"-s {name[1:]}")
        words = [f"complete -c {help.program}"] + flags
        if option.arg:
            values = option.values
            if option.is_list and values:
                listed = " ".join(values)
                words += ["-x", "-a", fish_quote(f"(__fish_complete_list , 'string split \" \" -- {listed}')")]
            elif values:
                words += ["-x", "-a", fish_quote(" ".join(values))]
            elif option.is_file:
                formats = option.file_formats
                words += ["-x", "-a", fish_quote(f"({function} '{'|'.join(formats) if formats else '.*'}')")]
            else:
                words += ["-x"]
        words += ["-d", fish_quote(first_phrase(option.description))]
        lines.append(" ".join(words))
    write_file(out, "\n".join(lines) + "\n")


# -- the menu entry -----------------------------------------------------------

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


# -- xscreensaver's settings ----------------------------------------------------

def xml_text(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def xscreensaver(program, out, title):
    """The settings xscreensaver shows for the program: its command (--root,
    the window then named by XSCREENSAVER_WINDOW), the frame rate and the
    pixel shape, with the defaults --help gives."""
    help = parse_help(run_help(program))
    options = {o.long_name: o for o in help.options}
    for needed in ("--root", "--fps", "--aspect"):
        if needed not in options:
            raise ValueError(f"{help.program} --help has no {needed}, which the settings use")
    default_fps = re.search(r"\(default (\d+)", options["--fps"].description)
    if not default_fps:
        raise ValueError("the --fps entry of --help names no default")
    text = (
        '<?xml version="1.0" encoding="ISO-8859-1"?>\n\n'
        f'<screensaver name="{help.program}" _label="{xml_text(title)}">\n\n'
        '  <command arg="--root"/>\n\n'
        '  <number id="fps" type="slider" arg="--fps %"\n'
        '          _label="Frame rate" _low-label="Slow" _high-label="Fast"\n'
        f'          low="10" high="140" default="{default_fps.group(1)}"/>\n\n'
        '  <boolean id="square" _label="Square pixels (not the 4:3 screen of a CRT)"\n'
        '           arg-set="--aspect=square"/>\n\n'
        '  <_description>\n'
        f'{xml_text(help.summary)}\n'
        '  </_description>\n'
        '</screensaver>\n')
    write_file(out, text)


# -- AppStream ---------------------------------------------------------------------

def release_date(changelog, version):
    """The date of VERSION's entry in a Debian changelog, as YYYY-MM-DD."""
    import email.utils
    with open(changelog) as f:
        text = f.read()
    entry = re.search(r"^\S+ \(" + re.escape(version) + r"\)[^\n]*\n.*?^ -- [^\n]*>  ([^\n]+)$", text, re.M | re.S)
    if not entry:
        raise ValueError(f"{changelog} has no entry for version {version}")
    return email.utils.parsedate_to_datetime(entry.group(1)).strftime("%Y-%m-%d")


def metainfo(program, out, component_id, title, version, changelog, screenshot):
    """The program's AppStream component: one for each program, each with
    its own menu entry, command and screenshot, as a software centre lists
    them."""
    help = parse_help(run_help(program))
    what, _, how = help.summary.rstrip(".").partition(": ")
    summary = what[:1].upper() + what[1:] if not how else what + ": " + how
    text = (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<component type="desktop-application">\n'
        f'  <id>{component_id}</id>\n'
        '  <metadata_license>FSFAP</metadata_license>\n'
        f'  <name>{xml_text(title)}</name>\n'
        f'  <summary>{xml_text(summary)}</summary>\n'
        '  <description>\n'
        f'    <p>{xml_text(help.summary)} One of four small demo programs from the days of MS-DOS and\n'
        '    VGA mode 13h (320 x 200 pixels, 256 colours), re-created so that it runs, bit for bit as it\n'
        '    did, on a modern machine.</p>\n'
        '    <p>It runs on a small emulated PC shown in a window, in the terminal or headless, saves\n'
        '    screenshots and records what it shows (WebP, GIF, MP4), and draws into another\n'
        '    program\'s window as a screensaver.</p>\n'
        '  </description>\n'
        f'  <launchable type="desktop-id">{help.program}.desktop</launchable>\n'
        f'  <provides>\n    <binary>{help.program}</binary>\n  </provides>\n'
        '  <categories>\n    <category>Game</category>\n    <category>Amusement</category>\n  </categories>\n'
        '  <content_rating type="oars-1.1"/>\n'
        '  <screenshots>\n'
        '    <screenshot type="default">\n'
        f'      <caption>{xml_text(title)}, as it animates</caption>\n'
        f'      <image type="source" width="320" height="200">{xml_text(screenshot)}</image>\n'
        '    </screenshot>\n'
        '  </screenshots>\n'
        '  <releases>\n'
        f'    <release version="{version}" date="{release_date(changelog, version)}"/>\n'
        '  </releases>\n'
        '</component>\n')
    write_file(out, text)


def main(argv):
    command = argv[1] if len(argv) > 1 else ""
    if command == "manpage" and len(argv) >= 5:
        manpage(argv[2], argv[3], argv[4], argv[5:])
    elif command == "completion" and len(argv) == 4:
        completion(argv[2], argv[3])
    elif command == "zsh" and len(argv) == 4:
        zsh(argv[2], argv[3])
    elif command == "fish" and len(argv) == 4:
        fish(argv[2], argv[3])
    elif command == "desktop" and len(argv) == 5:
        desktop(argv[2], argv[3], argv[4])
    elif command == "xscreensaver" and len(argv) == 5:
        xscreensaver(argv[2], argv[3], argv[4])
    elif command == "metainfo" and len(argv) == 9:
        metainfo(*argv[2:9])
    elif command == "icons" and len(argv) >= 6:
        rest = argv[5:]
        motif = None
        if rest[0].startswith("--motif="):
            motif = rest.pop(0).split("=", 1)[1]
        icons(argv[2], int(argv[3]), argv[4], [int(s) for s in rest], motif)
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

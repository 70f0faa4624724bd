"""The manual page: help2man on the --help text and the included sections."""

import gzip
import os
import re
import shlex
import subprocess
import tempfile

from .help_text import parse_help, run_help, write_file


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

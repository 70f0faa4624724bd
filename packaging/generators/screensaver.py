"""xscreensaver's settings for the program."""

import re

from .help_text import parse_help, run_help, write_file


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

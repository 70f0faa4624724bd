"""The AppStream metainfo."""

import re

from .help_text import parse_help, run_help, write_file
from .screensaver import xml_text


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

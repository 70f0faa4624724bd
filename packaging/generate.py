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

import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from generators import completion, desktop, fish, icons, manpage, metainfo, xscreensaver, zsh  # noqa: E402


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

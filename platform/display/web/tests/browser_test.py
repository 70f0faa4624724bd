"""The page in a real browser: headless Chromium, driven over the DevTools
protocol, with the built folder served on 127.0.0.1.

    browser_test.py SITE_DIR FRAME_REFERENCE [unittest options]

SITE_DIR is the folder that `make web` builds; FRAME_REFERENCE the native
tool that writes the frames of the native frame functions.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_harness  # noqa: E402
from page_captures_test import Captures  # noqa: E402,F401
from page_controls_test import Controls  # noqa: E402,F401
from page_keys_test import Keys  # noqa: E402,F401
from page_numbers_test import Numbers  # noqa: E402,F401
from page_programs_test import EachProgram, Motion, Pacing  # noqa: E402,F401
from page_screen_test import Layout, Screen, Touch  # noqa: E402,F401


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    page_harness.SITE, page_harness.REFERENCE = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)


if __name__ == "__main__":
    main()

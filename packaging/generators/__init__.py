"""The generators behind generate.py, a module for each kind of file."""

from .app_stream import metainfo, release_date
from .help_text import Help, Option, description_values, parse_help, run_help, write_file
from .man_page import help_for_manpage, include_sections, manpage, see_also_without
from .menu_entry import desktop, icons
from .screensaver import xscreensaver
from .shell_completion import completion, first_phrase, fish, zsh

__all__ = ["Help", "Option", "completion", "description_values", "desktop", "first_phrase", "fish",
           "help_for_manpage", "icons", "include_sections", "manpage", "metainfo", "parse_help",
           "release_date", "run_help", "see_also_without", "write_file", "xscreensaver", "zsh"]

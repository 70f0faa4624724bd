"""The --help text read into its usage line, summary line and options, and
the files written from it."""

import dataclasses
import os
import re
import subprocess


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

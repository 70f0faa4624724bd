"""Shell completion from the --help text: bash, zsh and fish."""

import re

from .help_text import parse_help, run_help, write_file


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
    entries = []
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
            entries.append(f"'{zsh_quote(exclusion)}{form}{tail}'")
    text = (
        f"#compdef {help.program}\n"
        f"# zsh completion for {help.program}: made from `{help.program} --help` when the\n"
        f"# program was built, so it offers exactly the options and values the program takes.\n\n"
        "_arguments -s -S \\\n" + " \\\n".join("  " + entry for entry in entries) + "\n")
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

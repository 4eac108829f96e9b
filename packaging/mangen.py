#!/usr/bin/env python3
"""Writes a program's manual page from its --help text.

usage: mangen.py PROGRAM NAME SECTION VERSION SUMMARY EXTRA OUT

The usage lines become the synopsis, the rest of the help the description,
kept line for line; EXTRA (roff, may be missing) adds the sections the help
does not hold (files, environment, see also). Built from --help at every
build, the page cannot fall behind the program.
"""
import subprocess
import sys


def escape(line):
    line = line.replace("\\", "\\e").replace("-", "\\-")
    # A line starting with a dot or a quote would be read as a request.
    if line.startswith((".", "'")):
        line = "\\&" + line
    return line


def split_help(text, name):
    lines = text.rstrip("\n").split("\n")
    synopsis, rest = [], []
    in_usage = True
    for i, line in enumerate(lines):
        stripped = line.strip()
        if in_usage and i == 0 and stripped.lower().startswith("usage:"):
            synopsis.append(stripped[len("usage:"):].strip())
            continue
        if in_usage and synopsis and line[:1].isspace() and (stripped.startswith(name) or stripped.startswith("[")):
            synopsis.append(stripped if stripped.startswith(name) else "    " + stripped)
            continue
        in_usage = False
        rest.append(line)
    while rest and not rest[0].strip():
        rest.pop(0)
    return synopsis, rest


def page(name, section, version, summary, help_text, extra):
    synopsis, rest = split_help(help_text, name)
    out = [
        '.TH %s %s "" "Korvane %s" "Korvane"' % (name.upper(), section, version),
        ".SH NAME",
        "%s \\- %s" % (escape(name), escape(summary)),
        ".SH SYNOPSIS",
        ".nf",
    ]
    out += [escape(s) for s in synopsis]
    out += [".fi", ".SH DESCRIPTION", ".nf"]
    out += [escape(s) if s.strip() else "" for s in rest]
    out += [".fi"]
    if extra:
        out.append(extra.rstrip("\n"))
    return "\n".join(out) + "\n"


def main(argv):
    if len(argv) != 8:
        sys.stderr.write(__doc__)
        return 2
    program, name, section, version, summary, extra_path, out_path = argv[1:]
    done = subprocess.run([program, "--help"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    if done.returncode != 0:
        sys.stderr.write("mangen: %s --help ended with %d\n" % (program, done.returncode))
        return 1
    try:
        with open(extra_path, encoding="utf-8") as f:
            extra = f.read()
    except FileNotFoundError:
        extra = ""
    with open(out_path, "w", encoding="utf-8") as f:
        f.write(page(name, section, version, summary, done.stdout.decode("utf-8"), extra))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

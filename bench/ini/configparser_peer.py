#!/usr/bin/env python3
"""The INI benchmark's peer: Python's configparser doing what `corvane ini` does.

    configparser_peer.py load FILE              reads FILE and prints every option, with its
                                                 %(name)s replacements made, as a JSON object of
                                                 "section.option" keys (as `corvane ini load`)
    configparser_peer.py set FILE SECTION.OPTION=VALUE
                                                 reads FILE, sets the option and writes the file
                                                 anew through a temporary file beside it, flushed
                                                 to the disk and renamed over it (as `corvane
                                                 ini set`)
"""
import configparser
import json
import os
import sys


def read(path):
    parser = configparser.ConfigParser()
    with open(path, encoding="latin-1") as f:
        parser.read_file(f)
    return parser


def load(path):
    parser = read(path)
    out = {}
    for section in parser.sections():
        for option, value in parser.items(section):
            out[section.lower() + "." + option] = value
    out["__filename"] = path
    json.dump(out, sys.stdout, indent=2, ensure_ascii=False)
    sys.stdout.write("\n")


def set_option(path, assignment):
    key, value = assignment.split("=", 1)
    section, option = key.split(".", 1)
    parser = read(path)
    # Sections are named in any case in the file; the key names them in lower case.
    name = next((s for s in parser.sections() if s.lower() == section), section)
    if not parser.has_section(name):
        parser.add_section(name)
    parser.set(name, option, value)
    temp = path + ".peer-tmp"
    with open(temp, "w", encoding="latin-1") as f:
        parser.write(f)
        f.flush()
        os.fsync(f.fileno())
    os.replace(temp, path)


def main(argv):
    if len(argv) == 3 and argv[1] == "load":
        load(argv[2])
    elif len(argv) == 4 and argv[1] == "set":
        set_option(argv[2], argv[3])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)

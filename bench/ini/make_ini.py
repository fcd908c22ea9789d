#!/usr/bin/env python3
"""Writes the INI benchmark's inputs.

    make_ini.py sections COUNT OUT.ini   COUNT sections of three options each, after a comment:
                                          [Client000000] / ClientID = C0 / Name = Client 0 /
                                          Path = data/0
    make_ini.py value MIB OUT.ini        one section holding one option whose value is MIB MiB
                                          of letters on one line
"""
import sys


def sections(count, out):
    with open(out, "w", newline="\n") as f:
        f.write("; generated settings\n")
        for i in range(count):
            f.write("[Client%06d]\nClientID = C%d\nName = Client %d\nPath = data/%d\n" %
                    (i, i, i, i))


def value(mib, out):
    piece = b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789" * 16913  # a little over 1 MiB
    with open(out, "wb") as f:
        f.write(b"[Big]\nvalue = ")
        for _ in range(mib):
            f.write(piece[:1 << 20])
        f.write(b"\nother = 1\n")


def main(argv):
    if len(argv) != 4 or argv[1] not in ("sections", "value"):
        sys.exit(__doc__)
    (sections if argv[1] == "sections" else value)(int(argv[2]), argv[3])


if __name__ == "__main__":
    main(sys.argv)

#!/usr/bin/env python3
"""Writes the sites benchmark's input: a 90-minute EDF of 21 referential EEG signals at 500 Hz
(5400 one-second records), labelled the way clinical systems label them ("EEG C3-REF"), each a
mixture of rhythms with its own phase.

    make_sites_edf.py OUT.edf
"""
import sys

import numpy as np

LABELS = ["FP1", "FP2", "F3", "F4", "C3", "C4", "P3", "P4", "O1", "O2", "F7", "F8", "T3", "T4",
          "T5", "T6", "FZ", "CZ", "PZ", "A1", "A2"]
RATE, RECORDS = 500, 5400


def field(text, width):
    return text.ljust(width)[:width].encode("ascii")


def main(out):
    ns = len(LABELS)
    header = b"".join([
        field("0", 8), field("X X X X", 80), field("Startdate 16-SEP-2015 X X X", 80),
        field("16.09.15", 8), field("20.35.00", 8), field(str(256 * (ns + 1)), 8),
        field("", 44), field(str(RECORDS), 8), field("1", 8), field(str(ns), 4)])
    for width, value in [(16, None), (80, "AgAgCl electrode"), (8, "uV"), (8, "-3276.8"),
                         (8, "3276.7"), (8, "-32768"), (8, "32767"), (80, "HP:0.1Hz LP:75Hz"),
                         (8, str(RATE)), (32, "")]:
        for label in LABELS:
            header += field("EEG %s-REF" % label if value is None else value, width)
    t = np.arange(RATE) / RATE
    with open(out, "wb") as f:
        f.write(header)
        for r in range(RECORDS):
            tt = t + r
            rows = []
            for k in range(ns):
                x = (3000 * np.sin(2 * np.pi * 10.2 * tt + k) +
                     1500 * np.sin(2 * np.pi * 3.1 * tt + 2 * k) +
                     500 * np.sin(2 * np.pi * 21.7 * tt + 3 * k) + 200 * k)
                rows.append(np.round(x).astype("<i2"))
            f.write(np.concatenate(rows).tobytes())


if __name__ == "__main__":
    main(sys.argv[1])

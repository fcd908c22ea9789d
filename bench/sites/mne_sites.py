#!/usr/bin/env python3
"""The sites benchmark's peer: MNE-Python doing what `corvane import --channel C3-A1 --channel
C4-A2 --channel P3-A1 --channel P4-A2` does: read the six signals, form the four differences,
resample them to 256 Hz.

    mne_sites.py IN.edf
"""
import sys

import mne


def main(path):
    mne.set_log_level("ERROR")
    names = ["EEG %s-REF" % s for s in ("C3", "C4", "P3", "P4", "A1", "A2")]
    raw = mne.io.read_raw_edf(path, include=names, preload=True)
    raw = mne.set_bipolar_reference(raw, anode=names[:4], cathode=[names[4], names[5]] * 2,
                                    ch_name=["C3-A1", "C4-A2", "P3-A1", "P4-A2"])
    raw.resample(256)
    data = raw.get_data()
    print(data.shape)


if __name__ == "__main__":
    main(sys.argv[1])

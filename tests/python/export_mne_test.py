"""Exports read by MNE-Python's read_raw_edf, an independent EDF+ reader: every sample reads as
count x scale microvolts, to within the rounding of the 8-character physical range, with the
channel names, the rate and the comment of the recording.

Usage: export_mne_test.py BIN_DIR   (exit 77: MNE is not installed, the test is skipped)
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

try:
    import mne
    import numpy as np
except ImportError as e:  # pragma: no cover - depends on the machine
    print(f"skipped: {e}")
    sys.exit(77)

BIN = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin"


def corvane(*args):
    env = dict(os.environ)
    env.pop("CORVANE_ROOT", None)
    done = subprocess.run([os.path.join(BIN, "corvane"), *args], capture_output=True,
                          text=True, env=env)
    if done.returncode != 0:
        raise AssertionError(f"corvane {' '.join(args)}: {done.returncode}\n{done.stderr}")
    return done.stdout


class ExportReadByMne(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.edf_in = os.path.join(self.dir, "sample.edf")
        subprocess.run([os.path.join(BIN, "corvane-sample-edf"), self.edf_in], check=True,
                       capture_output=True)

    def tearDown(self):
        self.tmp.cleanup()

    def export(self, inputs, comment):
        raw_path = os.path.join(self.dir, "rec.raw")
        corvane("import", "--root", os.path.join(self.dir, "root"), "--out", raw_path,
                "--comment", comment, *inputs)
        corvane("export", raw_path)
        return raw_path, os.path.join(self.dir, "rec.edf")

    def check(self, inputs, want_names):
        raw_path, edf_path = self.export(inputs, "eyes closed")
        params = json.loads(corvane("raw", "params", raw_path))
        scales = params[1:]
        edf = mne.io.read_raw_edf(edf_path, preload=True, verbose="error")
        self.assertEqual(edf.ch_names, want_names)
        self.assertEqual(edf.info["sfreq"], 256)
        data = edf.get_data()  # volts
        for ch in range(len(want_names)):
            counts = np.array(corvane("raw", "read", raw_path, str(ch)).split(), dtype=np.int64)
            counts = np.maximum(counts, -32767)
            scale = scales[ch]
            want = counts * scale * 1e-6
            got = data[ch, :len(counts)]
            # The physical range is written rounded outward in 8 characters, at least five
            # significant digits: the gain MNE derives from it is within 1e-4 of the scale.
            np.testing.assert_allclose(got, want, rtol=1e-4, atol=1e-12)
            self.assertTrue(np.all(data[ch, len(counts):] == 0))
        texts = list(edf.annotations.description)
        self.assertIn("eyes closed", texts)
        self.assertEqual(edf.annotations.onset[texts.index("eyes closed")], 0.0)

    def test_one_channel(self):
        self.check([self.edf_in], ["EEG Fpz-Cz"])

    def test_three_channels_without_the_padding(self):
        # Three "EEG Fpz-Cz" signals, which MNE itself makes unique.
        self.check([self.edf_in] * 3, ["EEG Fpz-Cz-0", "EEG Fpz-Cz-1", "EEG Fpz-Cz-2"])


if __name__ == "__main__":
    unittest.main()

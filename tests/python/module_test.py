"""The Python module `corvane` against the command line: the counts read_raw gives are those of
`corvane raw read`, to_mne() holds them in volts with the channel names and the rate,
import_edf converts as `corvane import` does, and failures raise corvane.Error.

Usage: module_test.py BIN_DIR   (with build/python on PYTHONPATH; exit 77 when numpy is missing)
"""
import datetime
import json
import os
import subprocess
import sys
import tempfile
import unittest

try:
    import numpy as np
except ImportError as e:  # pragma: no cover - depends on the machine
    print(f"skipped: {e}")
    sys.exit(77)

import corvane

BIN = sys.argv.pop(1) if len(sys.argv) > 1 else "build/bin"


def corvane_cli(*args):
    done = subprocess.run([os.path.join(BIN, "corvane"), *args], capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError(f"corvane {' '.join(args)}: {done.returncode}\n{done.stderr}")
    return done.stdout


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def edf_digital_samples(path):
    """The samples of a single-signal EDF file, read here by hand."""
    data = read_bytes(path)
    header_bytes = int(data[184:192])
    return np.frombuffer(data[header_bytes:], dtype="<i2")


class ModuleTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.root = os.path.join(self.dir, "root")
        self.edf = os.path.join(self.dir, "sample.edf")
        subprocess.run([os.path.join(BIN, "corvane-sample-edf"), self.edf], check=True,
                       capture_output=True)

    def tearDown(self):
        self.tmp.cleanup()

    def cli_import(self, *files):
        out = os.path.join(self.dir, "cli.raw")
        corvane_cli("import", "--root", self.root, "--out", out, "--name", "Ann Smith",
                    "--comment", "eyes closed", *files)
        return out

    def test_counts_equal_raw_read(self):
        path = self.cli_import(self.edf, self.edf, self.edf)  # three channels and the padding
        rec = corvane.read_raw(path)
        self.assertEqual(rec.counts.dtype, np.int16)
        self.assertEqual(rec.counts.shape[0], 4)
        for ch in range(4):
            want = np.array(corvane_cli("raw", "read", path, str(ch)).split(), dtype=np.int16)
            np.testing.assert_array_equal(rec.counts[ch], want)
        params = json.loads(corvane_cli("raw", "params", path))
        self.assertEqual(rec.scales.dtype, np.float64)
        self.assertEqual(list(rec.scales), params[1:])
        info = json.loads(corvane_cli("raw", "info", path))
        self.assertEqual(rec.clock_rate, info["clock_rate"])
        self.assertEqual(rec.sites, info["sites"][1:])
        self.assertEqual(rec.events, [tuple(e) if len(e) == 3 else (e[0], e[1], None)
                                      for e in info["events"]])
        self.assertEqual(rec.version, 110)
        self.assertEqual(rec.client_name, "Ann Smith")
        self.assertEqual(rec.client_code, "IMPORT")
        self.assertEqual(rec.sex, "M")
        self.assertEqual(rec.birthdate, datetime.date(2004, 5, 6))
        self.assertEqual(corvane_cli("raw", "date", path)[:16],
                         rec.start.strftime("%Y-%m-%d %H:%M"))

    def test_to_mne_values_names_and_rate(self):
        try:
            import mne  # noqa: F401
        except ImportError:
            self.skipTest("MNE-Python is not installed")
        rec = corvane.read_raw(self.cli_import(self.edf, self.edf, self.edf))
        raw = rec.to_mne()
        self.assertEqual(raw.ch_names, ["Fpz-Cz", "Fpz-Cz-2", "Fpz-Cz-3", "Channel 4"])
        self.assertEqual(raw.info["sfreq"], rec.clock_rate)
        self.assertEqual(set(raw.get_channel_types()), {"eeg"})
        np.testing.assert_allclose(raw.get_data(),
                                   rec.counts * rec.scales[:, np.newaxis] * 1e-6, rtol=1e-12)
        self.assertEqual(raw.info["meas_date"],
                         rec.start.replace(tzinfo=datetime.timezone.utc))
        self.assertEqual(list(raw.annotations.description), ["eyes closed"])
        self.assertEqual(list(raw.annotations.onset), [0.0])

    def test_import_edf_round_trip(self):
        out = os.path.join(self.dir, "py.raw")
        import warnings
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            written = corvane.import_edf([self.edf], out=out, root=self.root, code="C0042",
                                         name="Ann Smith", birthdate=datetime.date(1951, 8, 2),
                                         sex="F", comment="eyes closed")
        # The summary of what was written is no warning; a plain file gives none.
        self.assertEqual([str(w.message) for w in caught], [])
        self.assertEqual(written, [out])
        rec = corvane.read_raw(out)
        np.testing.assert_array_equal(rec.counts[0], edf_digital_samples(self.edf))
        self.assertTrue(np.all(rec.counts[1] == 0))  # the silent padding channel
        self.assertEqual((rec.client_code, rec.client_name, rec.sex),
                         ("C0042", "Ann Smith", "F"))
        self.assertEqual(rec.birthdate, datetime.date(1951, 8, 2))
        self.assertEqual(rec.comment, "eyes closed")
        # The same file as the command line makes from the same answers.
        cli = os.path.join(self.dir, "cli.raw")
        corvane_cli("import", "--root", self.root, "--out", cli, "--code", "C0042", "--name",
                    "Ann Smith", "--birthdate", "8/2/1951", "--sex", "F", "--comment",
                    "eyes closed", self.edf)
        self.assertEqual(read_bytes(out), read_bytes(cli))

    def test_failures_raise_error_with_message_and_status(self):
        missing = os.path.join(self.dir, "none.raw")
        with self.assertRaises(corvane.Error) as caught:
            corvane.read_raw(missing)
        self.assertIsInstance(caught.exception, Exception)
        self.assertIn("none.raw", caught.exception.message)
        self.assertEqual(caught.exception.status, 3)  # as `corvane raw read` exits

        out = os.path.join(self.dir, "py.raw")
        corvane.import_edf(self.edf, out=out, root=self.root)
        with self.assertRaises(corvane.Error) as caught:
            corvane.import_edf(self.edf, out=out, root=self.root)
        self.assertEqual(caught.exception.status, 8)  # exists, no force
        self.assertIn("already exists", caught.exception.message)
        self.assertEqual(corvane.import_edf(self.edf, out=out, root=self.root, force=True), [out])

        with self.assertRaises(corvane.Error) as caught:
            corvane.import_edf(os.path.join(self.dir, "none.edf"), out=out, root=self.root)
        self.assertEqual(caught.exception.status, 4)
        self.assertIn("none.edf", caught.exception.message)

    def test_options_the_command_line_lacks_are_refused(self):
        options = set(corvane._corvane.import_options())
        for param, option, value in (("channels", "--channel", ["Fpz-Cz"]),
                                     ("start", "--start", 10), ("duration", "--duration", 60),
                                     ("split", "--split", True)):
            if option in options:
                continue
            with self.assertRaises(corvane.Error) as caught:
                corvane.import_edf(self.edf, root=self.root, **{param: value})
            self.assertIn("not supported yet", caught.exception.message)
            self.assertEqual(caught.exception.status, 2)


if __name__ == "__main__":
    unittest.main()

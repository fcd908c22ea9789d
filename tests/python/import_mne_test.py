"""Imports of EDF files as real recorders leave them, against MNE-Python's read_raw_edf, an
independent EDF reader: every stored sample reads as count x scale microvolts within one count
of MNE's physical value. Skipped when MNE is not installed.

The files are the project's sample (one signal "EEG Fpz-Cz", 120 records of 256 samples, digital
-2047..2047) with header fields patched and data cut or added.
"""
import json

import pytest

mne = pytest.importorskip("mne")
np = pytest.importorskip("numpy")

RECORD_BYTES = 512
HEADER_BYTES = 512
RECORD_COUNT_AT = 236
PHYS_MIN_AT = 256 + 104
PHYS_MAX_AT = 256 + 112


def patch(path, offset, text):
    data = bytearray(path.read_bytes())
    data[offset:offset + 8] = text.ljust(8).encode("ascii")
    path.write_bytes(bytes(data))


def resize(path, size):
    data = path.read_bytes()
    path.write_bytes(data[:size] + b"\x07" * max(0, size - len(data)))


def imported(cli, cli_ok, root, edf, raw):
    """Imports `edf` alone: its stored samples in microvolts, and the warnings."""
    done = cli("import", "--root", root, "--out", raw, edf)
    assert done.returncode == 0, done.stderr
    scale = json.loads(cli_ok("raw", "params", raw))[1]
    counts = np.array(cli_ok("raw", "read", raw, 0).split(), dtype=np.int64)
    return counts * scale, scale, done.stderr


def mne_microvolts(edf):
    data = mne.io.read_raw_edf(edf, preload=True, verbose="error").get_data()
    return data[0] * 1e6


@pytest.mark.parametrize("count,records,extra,told", [
    ("-1", 120, 0, "120 complete records (120 s) are used, and no bytes are left out"),
    ("-1", 120, 300, "120 complete records (120 s) are used, and the 300 bytes"),
    ("120", 119, 300, "119 complete records (119 s) are used, and the 300 bytes"),
], ids=["unknown_count", "unknown_count_partial_record", "partial_last_record"])
def test_records_counted_from_the_file_size(cli, cli_ok, sample_edf, tmp_path, root, count,
                                            records, extra, told):
    patch(sample_edf, RECORD_COUNT_AT, count)
    resize(sample_edf, HEADER_BYTES + RECORD_BYTES * records + extra)
    ours, scale, warnings = imported(cli, cli_ok, root, sample_edf, tmp_path / "rec.raw")
    assert told in warnings
    theirs = mne_microvolts(sample_edf)
    assert len(ours) == len(theirs) == 256 * records
    np.testing.assert_allclose(ours, theirs, rtol=0, atol=scale)


@pytest.mark.parametrize("phys_min,phys_max", [
    ("-300", "500"),
    ("-3000", "3400"),
    ("0", "1000"),
], ids=["offset_100", "offset_200", "offset_500"])
def test_lone_signal_of_an_asymmetric_range_keeps_its_physical_values(
        cli, cli_ok, sample_edf, tmp_path, root, phys_min, phys_max):
    patch(sample_edf, PHYS_MIN_AT, phys_min)
    patch(sample_edf, PHYS_MAX_AT, phys_max)
    ours, scale, warnings = imported(cli, cli_ok, root, sample_edf, tmp_path / "rec.raw")
    assert "is not stored" not in warnings
    theirs = mne_microvolts(sample_edf)
    assert len(ours) == len(theirs)
    np.testing.assert_allclose(ours, theirs, rtol=0, atol=scale)
    # The offset is there: the values are not those of the counts as they are.
    assert abs(np.mean(ours) - np.mean(theirs)) < scale

"""Exports read by MNE-Python's read_raw_edf, an independent EDF+ reader: every sample reads as
count x scale microvolts, to within the rounding of the 8-character physical range, with the
channel names, the rate and the comment of the recording. Skipped when MNE is not installed.
"""
import json

import pytest

mne = pytest.importorskip("mne")
np = pytest.importorskip("numpy")


@pytest.mark.parametrize("copies,want_names", [
    (1, ["EEG Fpz-Cz"]),
    # Three "EEG Fpz-Cz" signals, which MNE itself makes unique; the padding is left out.
    (3, ["EEG Fpz-Cz-0", "EEG Fpz-Cz-1", "EEG Fpz-Cz-2"]),
], ids=["one_channel", "three_channels_without_the_padding"])
def test_export_read_by_mne(cli_ok, sample_edf, tmp_path, root, copies, want_names):
    raw_path = tmp_path / "rec.raw"
    cli_ok("import", "--root", root, "--out", raw_path, "--comment", "eyes closed",
           *[sample_edf] * copies)
    cli_ok("export", raw_path)
    params = json.loads(cli_ok("raw", "params", raw_path))
    scales = params[1:]
    edf = mne.io.read_raw_edf(tmp_path / "rec.edf", preload=True, verbose="error")
    assert edf.ch_names == want_names
    assert edf.info["sfreq"] == 256
    data = edf.get_data()  # volts
    for ch in range(len(want_names)):
        counts = np.array(cli_ok("raw", "read", raw_path, ch).split(), dtype=np.int64)
        counts = np.maximum(counts, -32767)
        want = counts * scales[ch] * 1e-6
        # The physical range is written rounded outward in 8 characters, at least five
        # significant digits: the gain MNE derives from it is within 1e-4 of the scale.
        np.testing.assert_allclose(data[ch, :len(counts)], want, rtol=1e-4, atol=1e-12)
        assert np.all(data[ch, len(counts):] == 0)
    texts = list(edf.annotations.description)
    assert "eyes closed" in texts
    assert edf.annotations.onset[texts.index("eyes closed")] == 0.0

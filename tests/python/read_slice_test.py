"""corvane.read_raw with start and stop: a slice holds the same counts as the same columns of the
whole read, across data blocks, channels of other lengths and rate divisors; to_mne() of a
slice starts at the slice's time; reading a slice of a big recording takes memory for the
slice only; a window outside the recording raises UsageError.
"""
import datetime
import struct
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import corvane

RATE = 256
SAMPLES = 30720  # the sample file: two minutes at 256 per second

# Offsets of the layout: the version in the main header, the channel table of version 110 and
# of the others, a channel header's rate divisor and first data block, and a data block
# header's size and link.
VERSION_AT, CHANNEL_TABLE_110, CHANNEL_TABLE, CHANNEL_HEADER_SIZE = 4, 334, 270, 20
RATE_DIVISOR_AT, FIRST_BLOCK_AT = 2, 16
BLOCK_HEADER_SIZE, BLOCK_NEXT_AT = 14, 10


def channel_header(data, channel):
    version = struct.unpack_from("<H", data, VERSION_AT)[0]
    table = CHANNEL_TABLE_110 if version == 110 else CHANNEL_TABLE
    return table + CHANNEL_HEADER_SIZE * channel


def block_counts(data, at):
    size = struct.unpack_from("<I", data, at)[0]
    return np.frombuffer(bytes(data[at + BLOCK_HEADER_SIZE:at + size]), dtype="<i2")


def rechain(data, channel, counts, sizes):
    """Gives `channel` a chain of data blocks appended to `data`, of `sizes` counts each and
    the rest of `counts` in a last block; the block it had stays in the file, unreferenced."""
    starts = np.cumsum([0, *sizes])
    pieces = [counts[a:b] for a, b in zip(starts, [*starts[1:], len(counts)])]
    header = channel_header(data, channel)
    link = header + FIRST_BLOCK_AT
    for piece in pieces:
        at = len(data)
        struct.pack_into("<I", data, link, at)
        data += struct.pack("<IBBII", BLOCK_HEADER_SIZE + 2 * len(piece), 0, 0, 0, 0)
        data += piece.astype("<i2").tobytes()
        link = at + BLOCK_NEXT_AT


@pytest.fixture
def imported(cli_ok, sample_edf, tmp_path, root):
    """A recording of three copies of the sample and a padding channel, with a comment."""
    path = tmp_path / "rec.raw"
    cli_ok("import", "--root", root, "--out", path, "--comment", "eyes closed",
           sample_edf, sample_edf, sample_edf)
    return path


@pytest.fixture
def chained(imported):
    """The imported recording with channel 0 in blocks of 1000, 0, 7 counts and the rest,
    channel 1 in blocks of 4096 counts and a rate divisor of 2, and channel 2 cut to 20000
    counts (78.125 s), so the other channels are padded after it."""
    data = bytearray(imported.read_bytes())
    first = [struct.unpack_from("<I", data, channel_header(data, c) + FIRST_BLOCK_AT)[0]
             for c in range(4)]
    rechain(data, 0, block_counts(data, first[0]), [1000, 0, 7])
    rechain(data, 1, block_counts(data, first[1]), [4096] * 7)
    data[channel_header(data, 1) + RATE_DIVISOR_AT] = 2
    rechain(data, 2, block_counts(data, first[2])[:20000], [])
    imported.write_bytes(bytes(data))
    return imported


def test_rechained_recording_reads_as_the_imported_one(imported):
    before = corvane.read_raw(imported)
    data = bytearray(imported.read_bytes())
    first = struct.unpack_from("<I", data, channel_header(data, 0) + FIRST_BLOCK_AT)[0]
    rechain(data, 0, block_counts(data, first), [1000, 0, 7])
    imported.write_bytes(bytes(data))
    np.testing.assert_array_equal(corvane.read_raw(imported).counts, before.counts)


# A slice: start and stop as read_raw takes them, and the columns of the whole read it holds.
SLICE_CASES = [
    ("from_the_start", None, 2.0, 0, 512),
    ("from_zero", 0, 2.0, 0, 512),
    ("middle", 10, 20.5, 2560, 5248),
    ("to_the_end", 100, None, 25600, SAMPLES),
    ("to_the_last_sample", None, 120, 0, SAMPLES),
    ("the_last_sample", (SAMPLES - 1) / RATE, None, SAMPLES - 1, SAMPLES),
    ("a_single_sample_at_a_block_start", 1000 / RATE, 1001 / RATE, 1000, 1001),
    ("a_single_sample_between_samples", 0.001, 0.005, 1, 2),
    ("crossing_blocks_and_an_empty_one", 999 / RATE, 1010 / RATE, 999, 1010),
    ("crossing_many_blocks", 15, 115, 3840, 29440),
    ("past_the_end_of_a_shorter_channel", 78, 79, 19968, 20224),
    ("after_the_end_of_a_shorter_channel", 80, 81, 20480, 20736),
    ("timedeltas", datetime.timedelta(seconds=3), datetime.timedelta(minutes=1), 768, 15360),
]


@pytest.mark.parametrize("start,stop,first,end", [c[1:] for c in SLICE_CASES],
                         ids=[c[0] for c in SLICE_CASES])
def test_slice_equals_the_same_columns_of_the_whole_read(chained, start, stop, first, end):
    whole = corvane.read_raw(chained)
    part = corvane.read_raw(chained, start=start, stop=stop)
    assert part.counts.dtype == np.int16
    assert part.counts.shape == (4, end - first)
    np.testing.assert_array_equal(part.counts, whole.counts[:, first:end])
    assert (part.first_sample, part.first_time) == (first, first / RATE)
    assert whole.first_sample == 0
    for field in ("sites", "clock_rate", "client_code", "client_name", "sex", "birthdate",
                  "start", "events", "version", "comment"):
        assert getattr(part, field) == getattr(whole, field), field
    np.testing.assert_array_equal(part.scales, whole.scales)


def test_whole_read_pads_the_shorter_channel(chained):
    whole = corvane.read_raw(chained)
    assert whole.counts.shape == (4, SAMPLES)
    assert not whole.counts[2, 20000:].any()


@pytest.mark.parametrize("start,stop,first,want_comment", [
    (None, 5, 0, ["eyes closed"]),
    (10, 12.5, 2560, []),
], ids=["from_the_start_with_the_comment", "from_10_s_without_it"])
def test_to_mne_of_a_slice_starts_at_its_time(imported, start, stop, first, want_comment):
    pytest.importorskip("mne")
    part = corvane.read_raw(imported, start=start, stop=stop)
    raw = part.to_mne()
    assert raw.first_samp == first
    assert raw.first_time == first / RATE
    assert raw.info["meas_date"] == part.start.replace(tzinfo=datetime.timezone.utc)
    np.testing.assert_allclose(raw.get_data(), part.counts * part.scales[:, np.newaxis] * 1e-6,
                               rtol=1e-12)
    assert list(raw.annotations.description) == want_comment


# A window read_raw refuses, and a text of the message.
ERROR_CASES = [
    ("start_before_the_recording", -1, None, "start -1 s lies outside"),
    ("start_at_the_end", 120, None, "start 120 s lies outside"),
    ("start_past_the_end", 500, None, "lasts 120 s (30720 samples at 256 per second)"),
    ("stop_past_the_end", None, 120.01, "stop 120.01 s lies outside"),
    ("stop_at_zero", None, 0, "stop 0 s lies outside"),
    ("stop_before_start", 5, 4, "stop 4 s is not after start 5 s"),
    ("stop_at_start", 5, 5, "stop 5 s is not after start 5 s"),
    ("no_sample_in_between", 0.001, 0.002, "no sample lies from 0.001 s"),
    ("not_a_number", float("nan"), None, "not a time"),
    ("infinite", None, float("inf"), "not a time"),
    ("text", "1:00", None, "'1:00' is not a time"),
]


@pytest.mark.parametrize("start,stop,text", [c[1:] for c in ERROR_CASES],
                         ids=[c[0] for c in ERROR_CASES])
def test_window_outside_the_recording_raises_usage_error(imported, start, stop, text):
    with pytest.raises(corvane.UsageError) as caught:
        corvane.read_raw(imported, start=start, stop=stop)
    e = caught.value
    assert (e.kind, e.status) == ("usage", 2)
    assert text in e.message
    assert str(imported) in e.message
    assert e.hint


def test_an_unreadable_file_is_unreadable_before_the_window_is_checked(tmp_path):
    with pytest.raises(corvane.UnreadableError) as caught:
        corvane.read_raw(tmp_path / "none.raw", start=500)
    assert caught.value.kind == "unreadable"


# The growth of the peak resident memory (VmHWM, which starts afresh with the process, where
# ru_maxrss keeps the peak of the process that started it) of a Python process that reads
# `path` with `kwargs` (KiB), and the columns read.
PEAK_GROWTH = textwrap.dedent("""
    import sys
    import numpy, corvane
    def peak():
        with open("/proc/self/status") as status:
            return next(int(l.split()[1]) for l in status if l.startswith("VmHWM:"))
    before = peak()
    rec = corvane.read_raw(sys.argv[1], **eval(sys.argv[2]))
    print(peak() - before, rec.counts.shape[1])
""")


def peak_growth_kib(path, kwargs):
    done = subprocess.run([sys.executable, "-c", PEAK_GROWTH, str(path), repr(kwargs)],
                          capture_output=True, text=True, check=True)
    growth, columns = map(int, done.stdout.split())
    return growth, columns


def test_slice_of_a_big_recording_reads_little(cli_ok, sample_edf, tmp_path, root):
    path = tmp_path / "big.raw"
    cli_ok("import", "--root", root, "--out", path, sample_edf)
    data = bytearray(path.read_bytes())
    blocks, per_block = 128, 65536  # 8 Mi counts (16 MiB) a channel
    counts = np.resize(np.arange(-500, 500, dtype=np.int16), blocks * per_block)
    for channel in range(2):
        rechain(data, channel, counts, [per_block] * (blocks - 1))
    path.write_bytes(bytes(data))
    seconds = blocks * per_block // RATE

    whole, columns = peak_growth_kib(path, {})
    assert columns == blocks * per_block
    for kwargs in ({"start": 0, "stop": 1}, {"start": seconds // 2, "stop": seconds // 2 + 1},
                   {"start": seconds - 1}):
        part, columns = peak_growth_kib(path, kwargs)
        assert columns == RATE
        # The whole read holds both channels' counts at least once (32 MiB); the slice, 1 s.
        assert whole > 32 * 1024
        assert part < 4 * 1024, kwargs

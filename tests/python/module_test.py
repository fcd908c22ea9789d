"""The Python module `corvane` against the command line: the counts read_raw gives are those of
`corvane raw read`, to_mne() holds them in volts with the channel names and the rate,
import_edf and export_edf write the files the commands write, failures raise the Error subclass
of their kind with the command's exit status, and warnings arrive as CorvaneWarning.
"""
import datetime
import json
import warnings

import numpy as np
import pytest

import corvane


def edf_digital_samples(path):
    """The samples of a single-signal EDF file, read here by hand."""
    data = path.read_bytes()
    header_bytes = int(data[184:192])
    return np.frombuffer(data[header_bytes:], dtype="<i2")


@pytest.fixture
def cli_import(cli_ok, tmp_path, root):
    """Imports with the command line, with a name and a comment: the recording's path."""
    def run(*files):
        out = tmp_path / "cli.raw"
        cli_ok("import", "--root", root, "--out", out, "--name", "Ann Smith", "--comment",
               "eyes closed", *files)
        return out
    return run


def test_counts_equal_raw_read(cli_ok, cli_import, sample_edf):
    path = cli_import(sample_edf, sample_edf, sample_edf)  # three channels and the padding
    rec = corvane.read_raw(path)
    assert rec.counts.dtype == np.int16
    assert rec.counts.shape[0] == 4
    for ch in range(4):
        want = np.array(cli_ok("raw", "read", path, ch).split(), dtype=np.int16)
        np.testing.assert_array_equal(rec.counts[ch], want)
    params = json.loads(cli_ok("raw", "params", path))
    assert rec.scales.dtype == np.float64
    assert list(rec.scales) == params[1:]
    info = json.loads(cli_ok("raw", "info", path))
    assert rec.clock_rate == info["clock_rate"]
    assert rec.sites == info["sites"][1:]
    assert rec.events == [tuple(e) if len(e) == 3 else (e[0], e[1], None) for e in info["events"]]
    assert rec.version == 110
    assert (rec.client_name, rec.client_code, rec.sex) == ("Ann Smith", "IMPORT", "M")
    assert rec.birthdate == datetime.date(2004, 5, 6)
    assert cli_ok("raw", "date", path)[:16] == rec.start.strftime("%Y-%m-%d %H:%M")


def test_to_mne_values_names_and_rate(cli_import, sample_edf):
    pytest.importorskip("mne")
    rec = corvane.read_raw(cli_import(sample_edf, sample_edf, sample_edf))
    raw = rec.to_mne()
    assert raw.ch_names == ["Fpz-Cz", "Fpz-Cz-2", "Fpz-Cz-3", "Channel 4"]
    assert raw.info["sfreq"] == rec.clock_rate
    assert set(raw.get_channel_types()) == {"eeg"}
    np.testing.assert_allclose(raw.get_data(), rec.counts * rec.scales[:, np.newaxis] * 1e-6,
                               rtol=1e-12)
    assert raw.info["meas_date"] == rec.start.replace(tzinfo=datetime.timezone.utc)
    assert list(raw.annotations.description) == ["eyes closed"]
    assert list(raw.annotations.onset) == [0.0]


def test_import_edf_writes_what_the_command_line_writes(cli_ok, sample_edf, tmp_path, root,
                                                        recwarn, capsys):
    out = tmp_path / "py.raw"
    written = corvane.import_edf([sample_edf], out=out, root=root, code="C0042",
                                 name="Ann Smith", birthdate=datetime.date(1951, 8, 2), sex="F",
                                 comment="eyes closed")
    # A plain file gives no warning, and the pass prints nothing without debug.
    assert [str(w.message) for w in recwarn] == []
    assert capsys.readouterr() == ("", "")
    assert written == [str(out)]
    rec = corvane.read_raw(out)
    np.testing.assert_array_equal(rec.counts[0], edf_digital_samples(sample_edf))
    assert np.all(rec.counts[1] == 0)  # the silent padding channel
    assert (rec.client_code, rec.client_name, rec.sex) == ("C0042", "Ann Smith", "F")
    assert rec.birthdate == datetime.date(1951, 8, 2)
    assert rec.comment == "eyes closed"
    cli = tmp_path / "cli.raw"
    cli_ok("import", "--root", root, "--out", cli, "--code", "C0042", "--name", "Ann Smith",
           "--birthdate", "8/2/1951", "--sex", "F", "--comment", "eyes closed", sample_edf)
    assert out.read_bytes() == cli.read_bytes()


# Options of the pass, each as import_edf's arguments and as the command line's.
OPTION_CASES = [
    ("channel_by_label", {"channels": "Occ=EEG Fpz-Cz"}, ["--channel", "Occ=EEG Fpz-Cz"]),
    ("channel_twice", {"channels": ["A=EEG Fpz-Cz", "B=EEG Fpz-Cz"]},
     ["--channel", "A=EEG Fpz-Cz", "--channel", "B=EEG Fpz-Cz"]),
    ("window_in_seconds", {"start": 10, "duration": 60}, ["--start", "10", "--duration", "60"]),
    ("window_as_text", {"start": "0:00:30"}, ["--start", "0:00:30"]),
    ("window_as_timedelta", {"duration": datetime.timedelta(minutes=1)}, ["--duration", "60"]),
    ("no_birthdate", {"birthdate": ""}, ["--birthdate", ""]),
]


@pytest.mark.parametrize("kwargs,args", [c[1:] for c in OPTION_CASES],
                         ids=[c[0] for c in OPTION_CASES])
def test_options_as_the_command_line_takes_them(cli_ok, sample_edf, tmp_path, root, kwargs,
                                                args):
    out = tmp_path / "py.raw"
    assert corvane.import_edf(sample_edf, out=out, root=root, **kwargs) == [str(out)]
    cli = tmp_path / "cli.raw"
    cli_ok("import", "--root", root, "--out", cli, *args, sample_edf)
    assert out.read_bytes() == cli.read_bytes()


def test_store_name_when_no_destination_is_given(sample_edf, root):
    written = corvane.import_edf(sample_edf, root=root)
    assert len(written) == 1
    assert written[0].startswith(str(root))
    assert written[0].endswith(".raw")
    assert corvane.read_raw(written[0]).client_code == "IMPORT"


def test_debug_lines_go_to_sys_stdout(sample_edf, tmp_path, root, capsys):
    out = tmp_path / "py.raw"
    corvane.import_edf(sample_edf, out=out, root=root, debug=True)
    assert str(out) in capsys.readouterr().out.splitlines()


def test_warning_arrives_as_corvane_warning(sample_edf, tmp_path, root):
    out = tmp_path / "py.raw"
    with pytest.warns(corvane.CorvaneWarning, match="Latin-1") as caught:
        assert corvane.import_edf(sample_edf, out=out, root=root,
                                  comment="eyes closed \u2713") == [str(out)]
    assert issubclass(corvane.CorvaneWarning, UserWarning)
    # Told at the caller's line, not inside the module.
    assert [w.filename for w in caught] == [__file__]
    assert corvane.read_raw(out).comment == "eyes closed ?"


def test_window_past_the_end_warns_and_is_cut(sample_edf, tmp_path, root):
    out = tmp_path / "py.raw"
    with pytest.warns(corvane.CorvaneWarning, match="past the end"):
        corvane.import_edf(sample_edf, out=out, root=root, start=60, duration=600)
    assert corvane.read_raw(out).counts.shape[1] == 60 * 256


def test_warnings_turned_into_errors_raise_after_the_write(sample_edf, tmp_path, root):
    out = tmp_path / "py.raw"
    with warnings.catch_warnings():
        warnings.simplefilter("error", corvane.CorvaneWarning)
        with pytest.raises(corvane.CorvaneWarning):
            corvane.import_edf(sample_edf, out=out, root=root, comment="\u2713")
    assert out.exists()


def with_patient(edf, patient):
    """`edf` with its patient field set to `patient`."""
    data = bytearray(edf.read_bytes())
    data[8:88] = patient.ljust(80).encode("ascii")
    edf.write_bytes(bytes(data))
    return edf


@pytest.mark.parametrize("patient,sex,birthdate,warned", [
    ("X123 F 02-MAR-1979 Jane_Doe", "F", datetime.date(1979, 3, 2), []),
    ("X123 F X Jane_Doe", "F", datetime.date(2004, 5, 6), ["no birthdate"]),
    ("X X X X", "M", datetime.date(2004, 5, 6), ["no sex", "no birthdate"]),
])
def test_patient_from_file_takes_the_files_sex_and_birthdate(sample_edf, tmp_path, root,
                                                            recwarn, patient, sex, birthdate,
                                                            warned):
    warnings.simplefilter("always")
    edf = with_patient(sample_edf, patient)
    out = tmp_path / "py.raw"
    corvane.import_edf(edf, out=out, root=root, patient_from_file=True)
    rec = corvane.read_raw(out)
    assert (rec.sex, rec.birthdate) == (sex, birthdate)
    told = [str(w.message) for w in recwarn if w.category is corvane.CorvaneWarning]
    assert len(told) == len(warned), told
    for text, piece in zip(told, warned):
        assert piece in text and str(edf) in text
    # Without it, the defaults, whatever the file says.
    corvane.import_edf(edf, out=out, root=root, force=True)
    assert corvane.read_raw(out).sex == "M"


def test_error_message_is_the_failure_alone(sample_edf, tmp_path, root):
    out = tmp_path / "py.raw"
    out.write_bytes(b"taken")
    # A window cut at the end is told before the destination is refused.
    with pytest.warns(corvane.CorvaneWarning, match="past the end"):
        with pytest.raises(corvane.ExistsError) as caught:
            corvane.import_edf(sample_edf, out=out, root=root, duration=600)
    want = f'the destination "{out}" already exists; it was left unchanged.'
    assert caught.value.message == want
    # Also when a filter turns the warning into an error: the failure is raised, the warning
    # is its context.
    with warnings.catch_warnings():
        warnings.simplefilter("error", corvane.CorvaneWarning)
        with pytest.raises(corvane.ExistsError) as caught:
            corvane.import_edf(sample_edf, out=out, root=root, duration=600)
    assert caught.value.message == want
    assert isinstance(caught.value.__context__, corvane.CorvaneWarning)
    assert "past the end" in str(caught.value.__context__)
    assert out.read_bytes() == b"taken"


def test_export_edf_writes_what_the_command_line_writes(cli_ok, cli_import, sample_edf,
                                                       tmp_path):
    raw_path = cli_import(sample_edf)
    assert corvane.export_edf(raw_path) == str(raw_path.with_suffix(".edf"))
    by_cli = tmp_path / "by_cli.edf"
    cli_ok("export", raw_path, "--out", by_cli)
    assert raw_path.with_suffix(".edf").read_bytes() == by_cli.read_bytes()


def test_error_attributes_and_text(sample_edf, tmp_path, root):
    out = tmp_path / "py.raw"
    corvane.import_edf(sample_edf, out=out, root=root)
    with pytest.raises(corvane.Error) as caught:
        corvane.import_edf(sample_edf, out=out, root=root)
    e = caught.value
    assert (e.kind, e.status, e.written) == ("exists", 8, [])
    assert e.message == f'the destination "{out}" already exists; it was left unchanged.'
    assert e.hint == "Give force=True to replace it, or out with another name."
    assert str(e) == e.message + "\n" + e.hint
    assert isinstance(e, corvane.ExistsError) and isinstance(e, FileExistsError)
    assert corvane.import_edf(sample_edf, out=out, root=root, force=True) == [str(out)]
    # An Error made by a caller: the message and the status, as it always took them.
    made = corvane.Error("stopped", 3)
    assert (str(made), made.message, made.status, made.kind, made.hint) == (
        "stopped", "stopped", 3, "error", "")


def write(path, data):
    path.write_bytes(data)
    return path


# Failures: the call, the class and kind raised, the exit status, a text of the message, and
# the command line's arguments for the same failure (None: the command has no such case),
# whose exit status must be the same. In the calls and arguments, "EDF" is the sample file,
# "DIR" the temporary folder and "ROOT" the store root.
FAILURE_CASES = [
    ("raw_missing", ("read_raw", "DIR/none.raw"), corvane.UnreadableError, "unreadable", 3,
     "none.raw", None),
    ("raw_not_a_recording", ("read_raw", "EDF"), corvane.UnreadableError, "not_raw", 2,
     "sample.edf", None),
    ("edf_missing", ("import_edf", ["DIR/none.edf"], {}), corvane.UnreadableError,
     "unreadable", 4, "none.edf", ["DIR/none.edf"]),
    ("not_edf", ("import_edf", ["DIR/text.edf"], {}), corvane.UnreadableError, "no_edf", 3,
     "EDF file", ["DIR/text.edf"]),
    ("no_file", ("import_edf", [], {}), corvane.UnreadableError, "no_edf", 3, "no file", None),
    ("channel_unknown", ("import_edf", ["EDF"], {"channels": "Nope=XYZ"}), corvane.ChannelError,
     "channel", 13, "XYZ", ["--channel", "Nope=XYZ", "EDF"]),
    ("five_files", ("import_edf", ["EDF"] * 5, {}), corvane.Error, "wrong_structure", 5,
     "wrong structure 5", ["EDF"] * 5),
    ("bad_birthdate", ("import_edf", ["EDF"], {"birthdate": "13/45/2000"}), corvane.UsageError,
     "bad_date", 7, "13/45/2000", ["--birthdate", "13/45/2000", "EDF"]),
    ("empty_destination", ("import_edf", ["EDF"], {"out": ""}), corvane.UsageError,
     "no_filename", 12, "empty", ["--out", "", "EDF"]),
    ("destination_is_input", ("import_edf", ["EDF"], {"out": "EDF"}), corvane.UsageError,
     "is_input", 2, "being converted", ["--out", "EDF", "EDF"]),
    ("folder_missing", ("import_edf", ["EDF"], {"out": "DIR/no/such.raw"}), corvane.WriteError,
     "write", 9, "such.raw", ["--out", "DIR/no/such.raw", "EDF"]),
    ("start_not_a_time", ("import_edf", ["EDF"], {"start": "soon"}), corvane.UsageError,
     "usage", 2, "soon", ["--start", "soon", "EDF"]),
    ("split_with_out", ("import_edf", ["EDF"], {"split": True, "out": "DIR/x.raw"}),
     corvane.UsageError, "usage", 2, "split", ["--split", "--out", "DIR/x.raw", "EDF"]),
    ("start_past_the_end", ("import_edf", ["EDF"], {"start": 600}), corvane.Error, "size", 6,
     "", ["--start", "600", "EDF"]),
    ("duration_zero", ("import_edf", ["EDF"], {"duration": 0}), corvane.UsageError, "usage", 2,
     "a duration must be longer than zero", ["--duration", "0", "EDF"]),
    ("five_channels", ("import_edf", ["EDF"], {"channels": ["Fpz-Cz"] * 5}), corvane.Error,
     "wrong_structure", 5, "5 channels were asked for", ["--channel", "Fpz-Cz"] * 5 + ["EDF"]),
    ("export_missing", ("export_edf", "DIR/none.raw", {}), corvane.UnreadableError,
     "unreadable", 4, "none.raw", None),
    ("export_over_itself", ("export_edf", "RAW", {"out": "RAW"}), corvane.UsageError,
     "is_input", 2, "", None),
    ("export_exists", ("export_edf", "RAW", {"out": "EDF"}), corvane.ExistsError, "exists", 8,
     "sample.edf", None),
]


@pytest.mark.parametrize("call,error_class,kind,status,text,cli_args",
                         [c[1:] for c in FAILURE_CASES], ids=[c[0] for c in FAILURE_CASES])
def test_failures_raise_their_kind_with_the_command_line_status(
        cli, cli_import, sample_edf, tmp_path, root, call, error_class, kind, status, text,
        cli_args):
    write(tmp_path / "text.edf", b"not an EDF file\n")
    raw_path = cli_import(sample_edf)
    names = {"EDF": str(sample_edf), "RAW": str(raw_path), "DIR": str(tmp_path)}

    def fill(value):
        if isinstance(value, list):
            return [fill(v) for v in value]
        if isinstance(value, str):
            for name, path in names.items():
                value = value.replace(name, path) if value.startswith(name) else value
        return value

    function, *args = call
    kwargs = {k: fill(v) for k, v in (args.pop() if function != "read_raw" else {}).items()}
    if function == "import_edf":
        kwargs.setdefault("root", root)
    before = sorted(p.name for p in tmp_path.iterdir() if p.name != "root")
    with pytest.raises(error_class) as caught:
        getattr(corvane, function)(*fill(args), **kwargs)
    e = caught.value
    assert isinstance(e, corvane.Error)
    assert (e.kind, e.status) == (kind, status)
    assert text in e.message
    assert str(e).startswith(e.message)
    # Nothing written (the store under "root" may be provisioned before the failure).
    assert sorted(p.name for p in tmp_path.iterdir() if p.name != "root") == before
    if cli_args is not None:
        done = cli("import", "--root", root, *fill(cli_args))
        assert done.returncode == status, done.stderr

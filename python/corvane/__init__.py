"""Corvane recordings in Python: read a RAW recording into numpy (and MNE), import EDF files
the way `corvane import` does, and export a recording as EDF+.

    import corvane
    rec = corvane.read_raw("IMPORT_0001.raw")
    rec.counts            # numpy int16, channels x samples
    raw = rec.to_mne()    # an mne.io.RawArray, in volts
    part = corvane.read_raw("IMPORT_0001.raw", start=60, stop=90)  # reads those 30 s only

Every failure raises corvane.Error (or the subclass of its kind), with the command line's
message, advice and exit status; what a conversion changes or leaves out arrives as a
corvane.CorvaneWarning.
"""
import datetime
import os

__all__ = ["Error", "UnreadableError", "ChannelError", "ExistsError", "WriteError", "UsageError",
           "CorvaneWarning", "Recording", "read_raw", "import_edf", "export_edf"]


class Error(Exception):
    """A failure. `kind` names it ("unreadable", "exists", "channel", ...), `message` says what
    happened (naming the file), `hint` what to do next ("" when there is no advice), `status`
    is the exit status the command line gives for it, and `written` the recordings written
    before it (a split that stopped part way; else empty). str() is the message, then the hint
    on its own line."""

    def __init__(self, message, status=1, *, kind="error", hint="", written=()):
        super().__init__(message)
        self.message = message
        self.status = status
        self.kind = kind
        self.hint = hint
        self.written = list(written)

    def __str__(self):
        return f"{self.message}\n{self.hint}" if self.hint else self.message


class UnreadableError(Error):
    """A file that cannot be read, is cut short or damaged, or is not of the format asked for
    (kinds "unreadable", "no_edf", "not_raw", "start_date")."""


class ChannelError(Error):
    """A channel asked for matches no signal, or two (kind "channel")."""


class ExistsError(Error, FileExistsError):
    """The destination exists and force was not given (kind "exists")."""


class WriteError(Error):
    """The destination, or the store it goes in, cannot be written (kinds "write", "store")."""


class UsageError(Error, ValueError):
    """An argument that cannot be used: a time that is not one, split with out, no file, an
    unreadable birthdate, an empty destination, a destination that is one of the files read, a
    slice of read_raw outside the recording or with its stop not after its start (kinds "usage",
    "bad_date", "no_filename", "is_input")."""


class CorvaneWarning(UserWarning):
    """What a conversion or an export changed or left out, which does not stop it."""


from . import _corvane  # noqa: E402  (its failures are raised as the classes above)

# Day number of 1 January of year 1 in the recordings, and in Python's ordinal dates.
_ORDINAL_OF_DAY_1 = 1


class Recording:
    """One RAW recording, or a slice of one (read_raw's start and stop).

    counts: numpy int16 array, channels x samples, the stored counts (of the slice).
    first_sample: the recording's index of the first column of counts (0 unless sliced);
      first_time is the same in seconds.
    scales: numpy float64 array, microvolts per count, one per channel.
    sites: list of str, one per channel ("" where a channel has none).
    clock_rate: samples per second.
    client_code, client_name, sex: str ("" when the recording has none).
    birthdate: datetime.date or None.  start: datetime.datetime, the recording's local time
      (of its sample 0, also for a slice).
    events: list of (kind, time, text or None), in file order, the whole recording's.
    version: the format, 104..110.
    """

    def __init__(self, fields):
        self.counts = fields["counts"]
        self.first_sample = int(fields.get("first_sample", 0))
        self.scales = fields["scales"]
        self.sites = list(fields["sites"])
        self.clock_rate = int(fields["clock_rate"])
        self.client_code = fields["client_code"]
        self.client_name = fields["client_name"]
        self.sex = fields["sex"]
        self.birthdate = _date(fields["birth_day"]) if fields["birth_day"] > 0 else None
        start = _date(fields["start_day"]) or datetime.date(1, 1, 1)
        self.start = datetime.datetime.combine(start, datetime.time()) + datetime.timedelta(
            seconds=int(fields["start_seconds"]))
        self.events = [tuple(e) for e in fields["events"]]
        self.version = int(fields["version"])

    def __repr__(self):
        first = f" from sample {self.first_sample}" if self.first_sample else ""
        return (f"<corvane.Recording {self.counts.shape[0]} channels x {self.counts.shape[1]} "
                f"samples{first} at {self.clock_rate}/s, {self.start:%Y-%m-%d %H:%M:%S}>")

    @property
    def first_time(self):
        """Seconds from the recording's start to the first column of counts."""
        return self.first_sample / self.clock_rate if self.clock_rate else 0.0

    @property
    def comment(self):
        """The comment: the text of the first kind-0 event at time 0, or None."""
        for kind, time, text in self.events:
            if kind == 0 and time == 0 and text is not None:
                return text
        return None

    def channel_names(self):
        """The sites as channel names: "Channel N" (N from 1) for an empty site, and a name
        met before gets "-2", "-3", ... until it is unique."""
        names = []
        for n, site in enumerate(self.sites, start=1):
            name = site or f"Channel {n}"
            candidate, k = name, 1
            while candidate in names:
                k += 1
                candidate = f"{name}-{k}"
            names.append(candidate)
        return names

    def to_mne(self):
        """The recording as an mne.io.RawArray: EEG channels in volts (counts x scale x 1e-6),
        named by channel_names(), at the clock rate, measured at the start taken as UTC, with
        the comment as an annotation at 0. A slice's first_samp is its first_sample, so its
        first_time (and times against meas_date) are those of the recording; the comment is
        annotated only when the slice begins at 0. Needs MNE-Python (Debian: python3-mne)."""
        try:
            import mne
        except ImportError as e:
            raise Error("to_mne needs MNE-Python, which is not installed (" + str(e) + ").",
                        1, kind="missing_module",
                        hint="Install MNE-Python (Debian: python3-mne).") from e
        import numpy as np

        data = self.counts.astype(np.float64) * (self.scales[:, np.newaxis] * 1e-6)
        info = mne.create_info(self.channel_names(), float(self.clock_rate), ch_types="eeg")
        raw = mne.io.RawArray(data, info, first_samp=self.first_sample, verbose="error")
        raw.set_meas_date(self.start.replace(tzinfo=datetime.timezone.utc))
        comment = self.comment
        if comment and self.first_sample == 0:
            raw.set_annotations(mne.Annotations(onset=[0.0], duration=[0.0],
                                                description=[comment]))
        return raw


def _date(day_number):
    if day_number < _ORDINAL_OF_DAY_1:
        return None
    try:
        return datetime.date.fromordinal(int(day_number))
    except (OverflowError, ValueError):
        return None


def _text(path):
    return os.fsdecode(os.fspath(path))


def _seconds(path, value, name):
    if value is None:
        return None
    if isinstance(value, datetime.timedelta):
        return value.total_seconds()
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        return float(value)
    raise UsageError(f"{_text(path)}: {name} {value!r} is not a time.", 2, kind="usage",
                     hint="Give seconds (a number) or a datetime.timedelta, or None.")


def read_raw(path, start=None, stop=None):
    """The RAW recording at `path` as a Recording. With `start` or `stop` (seconds from the
    recording's first sample, a number or a datetime.timedelta; None: the beginning, the end),
    the Recording holds the samples from start up to before stop of every channel, and only the
    data blocks that hold them are read. Raises UnreadableError: kind "not_raw" (status 2) for a
    file that is not a recording of version 104..110, "unreadable" (status 3) for one that
    cannot be read or is cut short or damaged; UsageError (kind "usage", status 2) for a start
    or stop outside the recording, or a stop not after the start."""
    return Recording(_corvane.raw.read_recording(
        _text(path), start=_seconds(path, start, "start"),
        stop=_seconds(path, stop, "stop")))


def _date_text(value):
    if isinstance(value, datetime.date):
        return f"{value.month}/{value.day}/{value.year}"
    return str(value)


def _optional_text(value):
    return None if value is None else str(value)


def _time_text(value):
    if isinstance(value, datetime.timedelta):
        return str(int(value.total_seconds()))
    return _optional_text(value)


def import_edf(files, out=None, root=None, channels=None, start=None, duration=None,
               split=False, code=None, name=None, birthdate=None, sex=None, comment=None,
               force=False, debug=False, patient_from_file=False):
    """Converts 1 to 4 EDF files into one RAW recording, as `corvane import` does, and returns
    the list of paths written (a split writes several). `files` is one path or a list of them;
    `channels` one SPEC (a site such as "C3-A1", "NAME=LABEL" or "NAME=LABEL - LABEL") or a list
    of them; `start` and `duration` whole seconds, a datetime.timedelta or "h:mm:ss" text;
    `birthdate` a datetime.date or an "MM/DD/YYYY" text ("" for none); None keeps the default.
    `patient_from_file` takes the recording's sex and birthdate from the first file's patient
    field (EDF+ "X123 F 02-MAR-1979 Name"), each when it is there and valid, else the default
    with a CorvaneWarning; `sex` and `birthdate`, when given, still win.
    `debug` prints the converter's diagnostics on sys.stdout. Warnings arrive as
    CorvaneWarning. Raises Error (or its subclass) with the command's message, advice and exit
    status; nothing is written then, apart from the recordings of a split before the one that
    failed (Error.written)."""
    if isinstance(files, (str, bytes, os.PathLike)):
        files = [files]
    if channels is None:
        channels = []
    elif isinstance(channels, (str, int)):
        channels = [channels]
    return _corvane.importer.run_pass(
        [_text(f) for f in files], out=None if out is None else _text(out),
        root=None if root is None else _text(root), code=_optional_text(code),
        name=_optional_text(name),
        birthdate=None if birthdate is None else _date_text(birthdate),
        sex=_optional_text(sex), comment=_optional_text(comment),
        channels=[str(c) for c in channels], start=_time_text(start),
        duration=_time_text(duration), split=bool(split),
        patient_from_file=bool(patient_from_file), force=bool(force), debug=bool(debug))


def export_edf(path, out=None, force=False):
    """Writes the RAW recording at `path` as an EDF+ file, as `corvane export` does: at `out`,
    or beside the recording with the extension ".edf"; an existing file is replaced only with
    `force`. Returns the path written. What the file leaves out arrives as CorvaneWarning.
    Raises Error (or its subclass) with the command's message, advice and exit status; nothing
    is written then."""
    return _corvane.exporter.export_edf_plus(
        _text(path), out=None if out is None else _text(out), force=bool(force))

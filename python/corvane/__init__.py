"""Corvane recordings in Python: read a RAW recording into numpy (and MNE), and import EDF files
the way `corvane import` does.

    import corvane
    rec = corvane.read_raw("IMPORT_0001.raw")
    rec.counts            # numpy int16, channels x samples
    raw = rec.to_mne()    # an mne.io.RawArray, in volts

Every failure raises corvane.Error, with the command line's message and exit status.
"""
import datetime
import os
import warnings

__all__ = ["Error", "Recording", "read_raw", "import_edf"]


class Error(Exception):
    """A failure: `message` is the command line's message, `status` its exit status."""

    def __init__(self, message, status):
        super().__init__(message)
        self.message = message
        self.status = status


from . import _corvane  # noqa: E402  (its failures are raised as Error, defined above)

# Day number of 1 January of year 1 in the recordings, and in Python's ordinal dates.
_ORDINAL_OF_DAY_1 = 1


class Recording:
    """One RAW recording.

    counts: numpy int16 array, channels x samples, the stored counts.
    scales: numpy float64 array, microvolts per count, one per channel.
    sites: list of str, one per channel ("" where a channel has none).
    clock_rate: samples per second.
    client_code, client_name, sex: str ("" when the recording has none).
    birthdate: datetime.date or None.  start: datetime.datetime, the recording's local time.
    events: list of (kind, time, text or None), in file order.  version: the format, 104..110.
    """

    def __init__(self, fields):
        self.counts = fields["counts"]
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
        return (f"<corvane.Recording {self.counts.shape[0]} channels x {self.counts.shape[1]} "
                f"samples at {self.clock_rate}/s, {self.start:%Y-%m-%d %H:%M:%S}>")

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
        the comment as an annotation at 0. Needs MNE-Python (Debian: python3-mne)."""
        try:
            import mne
        except ImportError as e:
            raise Error("to_mne needs MNE-Python, which is not installed (" + str(e) + ").",
                        1) from e
        import numpy as np

        data = self.counts.astype(np.float64) * (self.scales[:, np.newaxis] * 1e-6)
        info = mne.create_info(self.channel_names(), float(self.clock_rate), ch_types="eeg")
        raw = mne.io.RawArray(data, info, verbose="error")
        raw.set_meas_date(self.start.replace(tzinfo=datetime.timezone.utc))
        comment = self.comment
        if comment:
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


def read_raw(path):
    """The RAW recording at `path` as a Recording. Raises Error (status 2: not a recording of
    version 104..110; 3: the file cannot be read or is cut short or damaged)."""
    return Recording(_corvane.read_raw(_text(path)))


def _date_text(value):
    if isinstance(value, datetime.date):
        return f"{value.month}/{value.day}/{value.year}"
    return str(value)


# import_edf's parameters that the command line has not yet got everywhere: parameter, option.
_LATER_OPTIONS = [("channels", "--channel"), ("start", "--start"), ("duration", "--duration"),
                  ("split", "--split")]


def import_edf(files, out=None, root=None, channels=None, start=None, duration=None,
               split=False, code=None, name=None, birthdate=None, sex=None, comment=None,
               force=False):
    """Converts 1 to 4 EDF files into one RAW recording, as `corvane import` does, and returns
    the list of paths written. `files` is one path or a list of them; `birthdate` a
    datetime.date or an "MM/DD/YYYY" text ("" for none); None keeps the command's default.
    Raises Error with the command's message and exit status."""
    if isinstance(files, (str, bytes, os.PathLike)):
        files = [files]
    args = []
    known = set(_corvane.import_options())
    later = {"channels": channels, "start": start, "duration": duration, "split": split}
    for param, option in _LATER_OPTIONS:
        value = later[param]
        if value is None or value is False:
            continue
        if option not in known:
            raise Error(f"import_edf: {param} is not supported yet: this build's `corvane "
                        f"import` has no {option} option.", 2)
        if value is True:
            args.append(option)
        elif param == "channels":
            for c in ([value] if isinstance(value, (str, int)) else value):
                args += [option, str(c)]
        else:
            args += [option, str(value)]
    for option, value in (("--out", out), ("--root", root)):
        if value is not None:
            args += [option, _text(value)]
    for option, value in (("--code", code), ("--name", name), ("--sex", sex),
                          ("--comment", comment)):
        if value is not None:
            args += [option, str(value)]
    if birthdate is not None:
        args += ["--birthdate", _date_text(birthdate)]
    if force:
        args.append("--force")
    args.append("--")
    args += [_text(f) for f in files]

    status, stdout, stderr = _corvane.run_import(args)
    if status != 0:
        message = stderr.replace("corvane import: ", "", 1).strip() or stdout.strip()
        raise Error(message, status)
    # Standard error holds the warnings, then a summary of what was written, which is no
    # warning.
    prefix = "corvane import: warning: "
    for line in stderr.splitlines():
        if line.startswith(prefix):
            warnings.warn(line[len(prefix):], stacklevel=2)
    return [line for line in stdout.splitlines() if line]

import datetime
import os
from typing import Any, Iterable, Sequence, Union

import numpy as np
import numpy.typing as npt

_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
_Time = Union[int, str, datetime.timedelta]

__all__ = ["Error", "UnreadableError", "ChannelError", "ExistsError", "WriteError", "UsageError",
           "CorvaneWarning", "Recording", "read_raw", "import_edf", "export_edf"]

class Error(Exception):
    message: str
    status: int
    kind: str
    hint: str
    written: list[str]
    def __init__(self, message: str, status: int = ..., *, kind: str = ..., hint: str = ...,
                 written: Iterable[str] = ...) -> None: ...

class UnreadableError(Error): ...
class ChannelError(Error): ...
class ExistsError(Error, FileExistsError): ...
class WriteError(Error): ...
class UsageError(Error, ValueError): ...
class CorvaneWarning(UserWarning): ...

class Recording:
    counts: npt.NDArray[np.int16]
    first_sample: int
    scales: npt.NDArray[np.float64]
    sites: list[str]
    clock_rate: int
    client_code: str
    client_name: str
    sex: str
    birthdate: datetime.date | None
    start: datetime.datetime
    events: list[tuple[int, int, str | None]]
    version: int
    def __init__(self, fields: dict[str, Any]) -> None: ...
    @property
    def first_time(self) -> float: ...
    @property
    def comment(self) -> str | None: ...
    def channel_names(self) -> list[str]: ...
    def to_mne(self) -> Any: ...

def read_raw(path: _Path, start: float | datetime.timedelta | None = ...,
             stop: float | datetime.timedelta | None = ...) -> Recording: ...
def import_edf(files: _Path | Sequence[_Path], out: _Path | None = ..., root: _Path | None = ...,
               channels: str | int | Sequence[str | int] | None = ...,
               start: _Time | None = ..., duration: _Time | None = ..., split: bool = ...,
               code: str | None = ..., name: str | None = ...,
               birthdate: datetime.date | str | None = ..., sex: str | None = ...,
               comment: str | None = ..., force: bool = ..., debug: bool = ...,
               patient_from_file: bool = ...) -> list[str]: ...
def export_edf(path: _Path, out: _Path | None = ..., force: bool = ...) -> str: ...

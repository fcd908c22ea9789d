"""Fixtures of the Python tests: the built programs (CORVANE_BIN_DIR, default build/bin), the
command line run on its own, and the project's sample EDF file made fresh in a temporary folder.
The module itself is found on PYTHONPATH (build/python)."""
import os
import subprocess
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parent.parent.parent
EDF_SAMPLES = REPO.parent / "shared" / "edf-samples"


@pytest.fixture(scope="session")
def bin_dir():
    return Path(os.environ.get("CORVANE_BIN_DIR", REPO / "build" / "bin"))


@pytest.fixture
def cli(bin_dir):
    """Runs `corvane ARGS...` (no CORVANE_ROOT from the environment): the finished process."""
    def run(*args):
        env = dict(os.environ)
        env.pop("CORVANE_ROOT", None)
        return subprocess.run([str(bin_dir / "corvane"), *map(str, args)], capture_output=True,
                              text=True, env=env)
    return run


@pytest.fixture
def cli_ok(cli):
    """Runs `corvane ARGS...`, which must succeed: its standard output."""
    def run(*args):
        done = cli(*args)
        assert done.returncode == 0, f"corvane {args}: {done.returncode}\n{done.stderr}"
        return done.stdout
    return run


@pytest.fixture
def sample_edf(bin_dir, tmp_path):
    """The project's sample: one signal "EEG Fpz-Cz", two minutes at 256 per second."""
    path = tmp_path / "sample.edf"
    subprocess.run([str(bin_dir / "corvane-sample-edf"), str(path)], check=True,
                   capture_output=True)
    return path


@pytest.fixture
def root(tmp_path):
    return tmp_path / "root"

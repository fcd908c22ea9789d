"""`pip install ./python` into a virtual environment that sees Debian's packages builds the
module with CMake and installs it, with no network: the installed package imports, reads a
recording and carries its type stubs. Slow (a build of the module's libraries): run once, by
its own ctest entry."""
import os
import subprocess
import sys

import pytest

from conftest import REPO


@pytest.mark.slow
def test_pip_install_into_a_venv_builds_and_imports(tmp_path, sample_edf, bin_dir):
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)],
                   check=True)
    python = venv / "bin" / "python"
    env = dict(os.environ)
    env.pop("PYTHONPATH", None)  # the built module of the build folder stays out of sight
    env["PIP_NO_INDEX"] = "1"  # no network: everything comes from the system
    done = subprocess.run([str(python), "-m", "pip", "install", "--no-build-isolation",
                           str(REPO / "python")], capture_output=True, text=True, env=env,
                          cwd=tmp_path)
    assert done.returncode == 0, done.stdout[-4000:] + done.stderr[-4000:]

    raw_path = tmp_path / "rec.raw"
    check = f"""
import pathlib, corvane
package = pathlib.Path(corvane.__file__).parent
assert package.parent.parent.parent.parent == pathlib.Path({str(venv)!r}), package
assert (package / "py.typed").exists() and (package / "__init__.pyi").exists()
print(corvane.import_edf({str(sample_edf)!r}, out={str(raw_path)!r}, root={str(tmp_path)!r})[0])
print(corvane.read_raw({str(raw_path)!r}).counts.shape)
"""
    done = subprocess.run([str(python), "-c", check], capture_output=True, text=True, env=env,
                          cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == [str(raw_path), "(2, 30720)"]

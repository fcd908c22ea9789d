"""Builds corvane._corvane with CMake from the source tree this folder is part of, for
pyproject.toml's setuptools backend. Only the module's target is built: no desktop converter,
tests or benchmarks. CMAKE_BUILD_PARALLEL_LEVEL sets the number of compile jobs (default 2).

The build folder is build-pip/ at the top of the source tree, beside the CMake presets' build/:
at the same depth, the compile commands of the libraries are those of the release build once
ccache makes the paths relative to CCACHE_BASEDIR (default: the source tree), so with ccache
installed the objects of an earlier build are reused; a later install builds incrementally.
CORVANE_CMAKE_BUILD_DIR names a configured build folder to take the module from instead: its
configuration is left as it is and only the module's target is brought up to date there."""
import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE_ROOT = Path(__file__).resolve().parent.parent


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class BuildWithCMake(build_ext):
    def build_extension(self, ext):
        given = os.environ.get("CORVANE_CMAKE_BUILD_DIR")
        build = Path(given) if given else SOURCE_ROOT / "build-pip"
        configure = ["cmake", "-S", str(SOURCE_ROOT), "-B", str(build),
                     "-DCMAKE_BUILD_TYPE=Release", "-DCORVANE_BUILD_GUI=OFF",
                     "-DCORVANE_BUILD_TESTS=OFF", "-DCORVANE_BUILD_BENCH=OFF",
                     f"-DPython3_EXECUTABLE={sys.executable}"]
        if shutil.which("ccache"):
            configure += ["-DCMAKE_CXX_COMPILER_LAUNCHER=ccache",
                          "-DCMAKE_C_COMPILER_LAUNCHER=ccache"]
        env = dict(os.environ)
        env.setdefault("CCACHE_BASEDIR", str(SOURCE_ROOT))
        if not given:
            subprocess.run(configure, check=True, env=env)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "2")
        subprocess.run(["cmake", "--build", str(build), "--target", "corvane_python", "-j", jobs],
                       check=True, env=env)
        built = next((build / "python" / "corvane").glob("_corvane*"))
        dest = Path(self.get_ext_fullpath(ext.name))
        dest.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, dest)


setup(ext_modules=[CMakeExtension("corvane._corvane")], cmdclass={"build_ext": BuildWithCMake})

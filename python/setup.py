"""Builds flic._flic with CMake (the repository's libflic and the pybind11
binding); no download: pybind11 and numpy come from the system. The
repository root is this folder's parent, or FLIC_SOURCE_ROOT."""
import os
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        target = Path(self.get_ext_fullpath(ext.name)).resolve()
        build = Path(self.build_temp).resolve() / "cmake"
        build.mkdir(parents=True, exist_ok=True)
        subprocess.run(
            ["cmake", "-S", str(HERE), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
             f"-DPython_EXECUTABLE={sys.executable}", f"-DPYTHON_EXECUTABLE={sys.executable}",
             f"-DCMAKE_LIBRARY_OUTPUT_DIRECTORY={target.parent}"]
            + ([f"-DFLIC_SOURCE_ROOT={os.environ['FLIC_SOURCE_ROOT']}"]
               if os.environ.get("FLIC_SOURCE_ROOT") else [])
            + (["-G", "Ninja"] if subprocess.run(["which", "ninja"], capture_output=True).returncode == 0 else []),
            check=True)
        jobs = os.environ.get("FLIC_BUILD_JOBS", "4")
        subprocess.run(["cmake", "--build", str(build), "--target", "_flic", "-j", jobs], check=True)


setup(
    name="flic",
    version="1.0.0",
    description="Reads FLIC animations (.fli, .flc): frames as numpy arrays, and a Pillow plugin",
    packages=["flic"],
    ext_modules=[CMakeExtension("flic._flic")],
    cmdclass={"build_ext": CMakeBuild},
    install_requires=["numpy"],
    python_requires=">=3.9",
    zip_safe=False,
)

"""Builds the package veldran: its native module by CMake from the repository
around this folder, its Python files as they are.

    python3 -m venv --system-site-packages .venv
    .venv/bin/pip install --no-build-isolation --no-deps ./python

needs CMake, a C++20 compiler, pybind11, libpng, nlohmann-json and NumPy
(Debian: scripts/deps.sh python). CMAKE_BUILD_PARALLEL_LEVEL sets the jobs
of the build (default: every core).
"""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
SOURCE = Path(os.environ.get("VELDRAN_SOURCE_DIR", HERE.parent)).resolve()


def project_version() -> str:
    top = (SOURCE / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"project\(veldran\s+VERSION\s+([0-9.]+)", top)
    if not found:
        raise RuntimeError(f"no project version in {SOURCE / 'CMakeLists.txt'}")
    return found.group(1)


class CMakeExtension(Extension):
    """The native module, made by the repository's own CMake build."""

    def __init__(self, name: str) -> None:
        super().__init__(name, sources=[])


class BuildWithCMake(build_ext):
    """Configures the repository with VELDRAN_PYTHON on and the programs' tests
    and benchmarks off, builds the module and copies it into place."""

    def build_extension(self, ext: Extension) -> None:
        if not (SOURCE / "python" / "CMakeLists.txt").is_file():
            raise RuntimeError(
                f"{SOURCE} is not the veldran repository: build from ./python inside it, "
                "or set VELDRAN_SOURCE_DIR")
        build = Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake", "-S", str(SOURCE), "-B", str(build),
            "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
            "-DVELDRAN_PYTHON=ON", "-DBUILD_TESTING=OFF", "-DVELDRAN_BENCHMARKS=OFF",
            f"-DPython_EXECUTABLE={sys.executable}",
        ]
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 1))
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "_veldran", "--parallel", jobs],
                       check=True)
        built = list((build / "python" / "veldran").glob("_veldran*.so"))
        if len(built) != 1:
            raise RuntimeError(f"expected one native module in {build}, found {built}")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


setup(
    name="veldran",
    version=project_version(),
    description="Runs and statistics of the veldran 12-carrier differential-PSK modem "
                "simulator as NumPy arrays",
    long_description=__doc__,
    packages=["veldran"],
    package_data={"veldran": ["py.typed", "*.pyi"]},
    ext_modules=[CMakeExtension("veldran._veldran")],
    cmdclass={"build_ext": BuildWithCMake},
    python_requires=">=3.9",
    install_requires=["numpy"],
    extras_require={"frame": ["pandas"], "examples": ["matplotlib"]},
    zip_safe=False,
)

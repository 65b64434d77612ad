"""Builds the package veldran: its native module by CMake from the repository
around this folder, its Python files as they are.

    python3 -m venv --system-site-packages .venv
    .venv/bin/pip install --no-build-isolation --no-deps ./python

needs CMake, a C++20 compiler, pybind11, the Python headers, libpng,
nlohmann-json and NumPy (Debian: bash scripts/deps.sh python); what is
missing is said in one line. The module is built as Release with only what
it links (no window, command line or tests), on as many jobs as this process
has cores (CMAKE_BUILD_PARALLEL_LEVEL sets another number); pip -v shows
CMake's progress. CMAKE_ARGS adds arguments to CMake's configure.
"""

import math
import os
import re
import shlex
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build import build
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
SOURCE = Path(os.environ.get("VELDRAN_SOURCE_DIR", HERE.parent)).resolve()
INSTALLS = "bash scripts/deps.sh python installs it"

# What CMake says when a part is missing, and that part: its name and
# Debian's package.
MISSING = [
    (r"No CMAKE_CXX_COMPILER could be found|CMAKE_CXX_COMPILER.*not.*found",
     "a C++ compiler", "g++"),
    (r"Could NOT find PNG", "libpng", "libpng-dev"),
    (r"nlohmann_json", "nlohmann-json", "nlohmann-json3-dev"),
    (r"Could NOT find Threads", "the threads library", "libc6-dev"),
]


def project_version() -> str:
    top = (SOURCE / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"project\(veldran\s+VERSION\s+([0-9.]+)", top)
    if not found:
        raise RuntimeError(f"no project version in {SOURCE / 'CMakeLists.txt'}")
    return found.group(1)


def usable_cores() -> int:
    """The cores this process is given: its affinity, within its control
    group's quota of CPU time."""
    try:
        cores = len(os.sched_getaffinity(0))
    except AttributeError:  # not on Linux
        cores = os.cpu_count() or 1
    try:
        quota, period = Path("/sys/fs/cgroup/cpu.max").read_text().split()
        if quota != "max":
            cores = min(cores, math.ceil(int(quota) / int(period)))
    except (OSError, ValueError):
        pass
    return max(1, cores)


class BuildFailure(SystemExit):
    """The build cannot go on: its message is the one line pip shows."""


def missing_before_the_build() -> list:
    """What is missing that can be told before CMake runs: pip needs wheel to
    build without isolation, and the build CMake and the Python headers."""
    missing = []
    try:
        import wheel  # noqa: F401
    except ImportError:
        missing.append("wheel (Debian: python3-wheel)")
    if shutil.which("cmake") is None:
        missing.append("CMake (Debian: cmake)")
    if not (Path(sysconfig.get_paths()["include"]) / "Python.h").is_file():
        missing.append("the Python headers (Debian: python3-dev)")
    return missing


def say_what_is_missing() -> None:
    missing = missing_before_the_build()
    if missing:
        parts = ", ".join(missing[:-1]) + (" and " if len(missing) > 1 else "") + missing[-1]
        verb = "is" if len(missing) == 1 else "are"
        raise BuildFailure(f"veldran: {parts} {verb} missing: bash scripts/deps.sh python "
                           f"installs {'it' if len(missing) == 1 else 'them'}")


def missing_part(log: str) -> str:
    """What the configure's log says is missing, in one line."""
    # The project's own messages name the part and its package.
    own = re.search(r"CMake Error at [^\n]*\(message\):\n((?:  [^\n]*\n)+)", log)
    if own and "veldran:" in own.group(1):
        return " ".join(own.group(1).split())
    for pattern, part, package in MISSING:
        if re.search(pattern, log):
            return f"veldran: {part} is missing (Debian: {package}): {INSTALLS}"
    return ""


class BuildWithCMake(build_ext):
    """Configures the repository for the module alone and builds it, as
    Release, then copies it into place."""

    def build_extension(self, ext: Extension) -> None:
        if not (SOURCE / "python" / "CMakeLists.txt").is_file():
            raise BuildFailure(f"veldran: {SOURCE} is not the veldran repository: build from "
                               "./python inside it, or set VELDRAN_SOURCE_DIR")
        say_what_is_missing()
        cmake = shutil.which("cmake")
        build_dir = Path(self.build_temp).resolve() / "cmake"
        build_dir.mkdir(parents=True, exist_ok=True)
        configure = [
            cmake, "-S", str(SOURCE), "-B", str(build_dir),
            "-DCMAKE_BUILD_TYPE=Release", "-DVELDRAN_PROGRAMS=OFF", "-DVELDRAN_PYTHON=ON",
            "-DBUILD_TESTING=OFF", "-DVELDRAN_BENCHMARKS=OFF",
            f"-DPython_EXECUTABLE={sys.executable}",
            *shlex.split(os.environ.get("CMAKE_ARGS", "")),
        ]
        configured = subprocess.run(configure, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                    text=True, check=False)
        log = build_dir / "configure.log"
        log.write_text(configured.stdout)
        if configured.returncode != 0:
            said = missing_part(configured.stdout)
            if not said:
                tail = "\n".join(configured.stdout.splitlines()[-25:])
                said = f"{tail}\nveldran: CMake's configure failed; its whole log: {log}"
            raise BuildFailure(said)
        print(configured.stdout, flush=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(usable_cores())
        print(f"veldran: building the module with {jobs} jobs", flush=True)
        subprocess.run([cmake, "--build", str(build_dir), "--target", "_veldran", "--parallel",
                        jobs], check=True)
        built = list((build_dir / "python" / "veldran").glob("_veldran*.so"))
        if len(built) != 1:
            raise BuildFailure(f"veldran: expected one native module in {build_dir}, found "
                               f"{built}")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


class NativeFirst(build):
    """The native module before the Python files, so that a part missing
    for it is the first thing the build says."""

    sub_commands = sorted(build.sub_commands, key=lambda command: command[0] != "build_ext")


# Said before pip reads the package's metadata, the first step of its build.
say_what_is_missing()

setup(
    name="veldran",
    version=project_version(),
    description="Runs and statistics of the veldran 12-carrier differential-PSK modem "
                "simulator as NumPy arrays",
    long_description=__doc__,
    packages=["veldran"],
    package_data={"veldran": ["py.typed", "*.pyi"]},
    ext_modules=[Extension("veldran._veldran", sources=[])],
    cmdclass={"build": NativeFirst, "build_ext": BuildWithCMake},
    python_requires=">=3.9",
    install_requires=["numpy"],
    extras_require={"frame": ["pandas"], "examples": ["matplotlib"],
                    "notebook": ["tqdm", "ipykernel"], "dask": ["distributed"]},
    zip_safe=False,
)

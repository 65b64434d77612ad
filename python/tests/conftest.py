"""What the tests of the module share: the programs of the same build, run as
processes, and the settings cases they compare with."""

import os
import subprocess
from pathlib import Path

import pytest

import veldran

SOURCE = Path(__file__).resolve().parents[2]
SAMPLE_SETTINGS = SOURCE / "examples" / "VELDRAN.txt"


def _programs() -> Path:
    folder = os.environ.get("VELDRAN_BIN")
    if not folder:
        raise pytest.UsageError("VELDRAN_BIN must name the build's bin folder (python/tests/run.sh "
                                "sets it)")
    return Path(folder)


def pytest_report_header(config):
    return f"veldran {veldran.__version__} from {veldran.__file__}; programs in {_programs()}"


def set_arguments(settings: veldran.Settings) -> list:
    """The seven --set NAME=VALUE of a settings point, in file order."""
    arguments = []
    for name, value in settings.as_dict().items():
        arguments += ["--set", f"{name}={value}"]
    return arguments


def run_program(name: str, *arguments, cwd=None) -> subprocess.CompletedProcess:
    program = _programs() / name
    if not program.is_file():
        pytest.fail(f"{program} is missing: build the programs first")
    return subprocess.run([str(program), *map(str, arguments)], capture_output=True, cwd=cwd,
                          stdin=subprocess.DEVNULL, timeout=300, check=False)


@pytest.fixture
def snapshot(tmp_path):
    """The JSON and PNG bytes veldran-snapshot writes for a settings point and
    seed, the settings given as the sample file and seven --set, and any
    further options (the model's variant)."""

    def make(settings: veldran.Settings, seed: int, *options):
        json_path, png_path = tmp_path / "run.json", tmp_path / "run.png"
        done = run_program("veldran-snapshot", "--settings", SAMPLE_SETTINGS,
                           *set_arguments(settings), "--seed", seed, *options, "--json",
                           json_path, "--png", png_path)
        assert done.returncode == 0, done.stderr.decode()
        return json_path.read_bytes(), png_path.read_bytes()

    return make

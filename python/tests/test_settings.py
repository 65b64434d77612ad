"""Settings: the file's rules, its reader and its messages."""

import json
import pickle

import pytest

import veldran
from conftest import SAMPLE_SETTINGS, run_program

NAMES = ["PhaseMode", "Modulate", "PskOrder", "RandomSymbols", "SoloHarmonic", "NoiseLevel",
         "WindowStart"]


def test_values_not_given_are_the_sample_files():
    assert veldran.Settings() == veldran.Settings.read(SAMPLE_SETTINGS)
    settings = veldran.Settings(PskOrder=8, NoiseLevel=40)
    assert (settings.PskOrder, settings.NoiseLevel, settings.PhaseMode) == (8, 40, 1)
    assert list(settings.as_dict()) == NAMES
    assert repr(settings) == ("Settings(PhaseMode=1, Modulate=1, PskOrder=8, RandomSymbols=1, "
                              "SoloHarmonic=0, NoiseLevel=40, WindowStart=10)")


@pytest.mark.parametrize("name,value,message", [
    ("PhaseMode", 4, "PhaseMode cannot be 4: it takes 0 to 3"),
    ("Modulate", 2, "Modulate cannot be 2: it takes 0 or 1"),
    ("PskOrder", 3, "PskOrder cannot be 3: it takes 2, 4 or 8"),
    ("RandomSymbols", -1, "RandomSymbols cannot be -1: it takes 0 or 1"),
    ("SoloHarmonic", 8, "SoloHarmonic cannot be 8: it takes 0 or an odd number from 7 to 29"),
    ("SoloHarmonic", 31, "SoloHarmonic cannot be 31: it takes 0 or an odd number from 7 to 29"),
    ("NoiseLevel", 100, "NoiseLevel cannot be 100: it takes 0 to 99"),
    ("WindowStart", 36, "WindowStart cannot be 36: it takes 0 to 35"),
    ("WindowStart", 2**70, f"WindowStart cannot be {2**70}: it takes 0 to 35"),
])
def test_a_bad_value_names_the_setting_and_what_it_takes(name, value, message):
    with pytest.raises(ValueError) as raised:
        veldran.Settings(**{name: value})
    assert str(raised.value) == message
    with pytest.raises(ValueError):
        veldran.Settings().replace(**{name: value})


@pytest.mark.parametrize("value", [1.0, "1", True, None])
def test_a_value_is_an_int(value):
    with pytest.raises(TypeError, match="PhaseMode must be an int, not"):
        veldran.Settings(PhaseMode=value)


def test_an_unknown_name_is_refused():
    with pytest.raises(TypeError, match="no setting is called 'Noise' \\(the settings are "
                                        "PhaseMode, Modulate, PskOrder"):
        veldran.Settings(Noise=3)


def test_replace_checks_and_keeps_the_original():
    settings = veldran.Settings()
    changed = settings.replace(SoloHarmonic=29, Modulate=0)
    assert (changed.SoloHarmonic, changed.Modulate, settings.SoloHarmonic) == (29, 0, 0)
    assert changed == veldran.Settings(SoloHarmonic=29, Modulate=0)
    assert hash(changed) == hash(veldran.Settings(SoloHarmonic=29, Modulate=0))
    assert pickle.loads(pickle.dumps(changed)) == changed
    with pytest.raises(AttributeError):
        settings.PskOrder = 2


def test_text_is_read_back_by_the_module_and_the_programs(tmp_path):
    settings = veldran.Settings(PhaseMode=3, Modulate=0, PskOrder=2, RandomSymbols=0,
                                SoloHarmonic=7, NoiseLevel=99, WindowStart=35)
    path = tmp_path / "VELDRAN.txt"
    path.write_text(settings.text())
    assert veldran.Settings.read(path) == settings
    assert veldran.Settings.read(str(path)) == veldran.Settings.read(bytes(path)) == settings
    assert veldran.Settings.parse(settings.text().encode()) == settings
    done = run_program("veldran-snapshot", "--settings", path, "--seed", 3, "--json", "-")
    assert done.returncode == 0, done.stderr.decode()
    assert json.loads(done.stdout)["settings"] == settings.as_dict()
    assert veldran.Settings().text() == SAMPLE_SETTINGS.read_text()


def refused_text(line_number: int) -> bytes:
    """The sample file with value line `line_number` made bad."""
    lines = SAMPLE_SETTINGS.read_bytes().split(b"\n")
    lines[line_number - 1] = b"x" + lines[line_number - 1][1:]
    return b"\n".join(lines)


@pytest.mark.parametrize("line_number", [20, 33, 61])
def test_a_refused_file_carries_the_programs_line_and_number(tmp_path, line_number):
    path = tmp_path / "bad.txt"
    path.write_bytes(refused_text(line_number))
    with pytest.raises(veldran.SettingsRefused) as raised:
        veldran.Settings.read(path)
    line = f"Error in file {path} line number {line_number}"
    assert (str(raised.value), raised.value.line, raised.value.line_number) == (
        line, line, line_number)
    # The program names itself before the reader's line.
    done = run_program("veldran-snapshot", "--settings", path, "--seed", 1)
    assert done.stderr.decode().splitlines()[0] == f"veldran-snapshot: {line}"
    with pytest.raises(veldran.SettingsRefused, match=f"Error in file given line number "
                                                      f"{line_number}$"):
        veldran.Settings.parse(refused_text(line_number), name="given")


@pytest.mark.parametrize("where, reason", [("missing.txt", ""), (".", ": Is a directory")])
def test_a_file_that_cannot_be_read_is_refused_as_the_programs_say(tmp_path, where, reason):
    path = tmp_path / where if where != "." else tmp_path
    with pytest.raises(veldran.SettingsRefused) as raised:
        veldran.Settings.read(path)
    line = f"file {path} not found{reason}"
    assert (str(raised.value), raised.value.line_number) == (line, None)
    assert isinstance(raised.value, ValueError)
    done = run_program("veldran-snapshot", "--settings", path, "--seed", 1)
    assert done.stderr.decode().splitlines()[0] == f"veldran-snapshot: {line}"


def test_an_empty_text_fails_at_the_first_value_line():
    with pytest.raises(veldran.SettingsRefused) as raised:
        veldran.Settings.parse(b"")
    assert raised.value.line_number == 20

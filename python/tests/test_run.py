"""One run: the files of veldran-snapshot, byte for byte, and every array
against the values of its JSON."""

import json

import numpy as np
import pytest

import veldran

HARMONICS = list(range(7, 30, 2))
VALUE_ARRAYS = ["samples", "carrier_phases", "symbol_steps", "spectra", "amplitudes", "dot_q",
                "cross_q", "plane", "aligned", "aligned_magnitudes", "errors", "decided",
                "initial_phases"]

CASES = [
    (veldran.Settings(), 12345),
    (veldran.Settings(), 0),
    (veldran.Settings(SoloHarmonic=21, WindowStart=0), 2**64 - 1),
    (veldran.Settings(PhaseMode=3, PskOrder=8, NoiseLevel=99, WindowStart=35), 2**53 + 1),
    (veldran.Settings(PhaseMode=2, PskOrder=2, RandomSymbols=0, NoiseLevel=5, WindowStart=29), 7),
    (veldran.Settings(PhaseMode=3, Modulate=0, NoiseLevel=0, WindowStart=1), 99),
]
IDS = [f"{s.PhaseMode}{s.Modulate}{s.PskOrder}{s.RandomSymbols}-{s.SoloHarmonic}-{s.NoiseLevel}-"
       f"{s.WindowStart}-seed{seed}" for s, seed in CASES]


def same_bits(actual: np.ndarray, expected) -> bool:
    """The same shape, dtype and bytes: -0.0 is not 0.0 here."""
    expected = np.asarray(expected, dtype=actual.dtype)
    return (actual.shape == expected.shape
            and np.ascontiguousarray(actual).tobytes() == expected.tobytes())


def carrier_values(frames, key, first_frame=1):
    return [[c[key] for c in f["carriers"]] for f in frames[first_frame - 1:]]


@pytest.mark.parametrize("settings,seed", CASES, ids=IDS)
def test_files_are_the_snapshots_bytes(settings, seed, snapshot):
    json_bytes, png_bytes = snapshot(settings, seed)
    run = veldran.run(settings, seed)
    assert run.to_json().encode() == json_bytes
    assert run.to_png() == png_bytes


@pytest.mark.parametrize("settings,seed", CASES, ids=IDS)
def test_arrays_hold_the_values_of_the_json(settings, seed):
    run = veldran.run(settings, seed)
    document = json.loads(run.to_json())
    frames = document["frames"]
    assert document["seed"] == str(seed) and run.seed == seed
    assert document["settings"] == settings.as_dict() and run.settings == settings
    assert same_bits(run.samples, [f["Samples"] for f in frames])
    assert same_bits(run.carrier_phases, [f["CarrierPhase"] for f in frames])
    assert same_bits(run.symbol_steps, [f["SymbolStep"] for f in frames])
    assert same_bits(run.spectra.real, carrier_values(frames, "SpecRe"))
    assert same_bits(run.spectra.imag, carrier_values(frames, "SpecIm"))
    assert same_bits(run.amplitudes, carrier_values(frames, "Amplitude"))
    assert same_bits(run.dot_q, carrier_values(frames, "DotQ", 2))
    assert same_bits(run.cross_q, carrier_values(frames, "CrossQ", 2))
    assert same_bits(run.plane[..., 0], carrier_values(frames, "PlaneX", 2))
    assert same_bits(run.plane[..., 1], carrier_values(frames, "PlaneY", 2))
    assert same_bits(run.aligned.real, carrier_values(frames, "AlignedRe", 2))
    assert same_bits(run.aligned.imag, carrier_values(frames, "AlignedIm", 2))
    assert same_bits(run.aligned_magnitudes, carrier_values(frames, "AlignedMag", 2))
    assert same_bits(run.errors, carrier_values(frames, "ErrorFlag", 2))
    transmits = [settings.SoloHarmonic in (0, k) for k in HARMONICS]
    decided = [[t and c["AlignedMag"] > 0 for t, c in zip(transmits, f["carriers"])]
               for f in frames[1:]]
    assert same_bits(run.decided, decided)
    assert [c["k"] for c in frames[0]["carriers"]] == HARMONICS == list(veldran.HARMONICS)


def test_arrays_outlive_the_run(snapshot):
    run = veldran.run(veldran.Settings(), 5)
    arrays = [run.samples, run.spectra, run.plane, run.errors, run.palette, run.initial_phases,
              run.picture]
    expected = [a.copy() for a in arrays]
    del run
    for array, copy in zip(arrays, expected):
        assert same_bits(array, copy)
    assert arrays[2].dtype == np.int32 and arrays[3].dtype == np.bool_
    again = veldran.run(veldran.Settings(), 5)
    assert same_bits(arrays[-1], again.picture)
    assert again.to_png() == snapshot(veldran.Settings(), 5)[1]


ARRAYS = ["picture", "palette", *VALUE_ARRAYS]


@pytest.mark.parametrize("name", ARRAYS)
def test_a_runs_arrays_cannot_be_changed(name):
    """Every array is read only, and no flag makes it writeable again: the
    change would stick while to_json() still gave the run."""
    run = veldran.run(veldran.Settings(NoiseLevel=60), 9)
    array = getattr(run, name)
    before = array.copy()
    with pytest.raises(ValueError, match="read-only"):
        array[...] = 0
    with pytest.raises(ValueError, match="WRITEABLE"):
        array.flags.writeable = True
    with pytest.raises(ValueError):
        array.view().flags.writeable = True
    assert same_bits(getattr(run, name), before)
    # A copy is the caller's own.
    changed = array.copy()
    changed[...] = 0
    assert changed.flags.writeable and same_bits(getattr(run, name), before)


def test_the_error_marks_stay_those_of_the_json():
    run = veldran.run(veldran.Settings(NoiseLevel=60), 9)
    with pytest.raises(ValueError):
        run.errors[:] = False
    marks = sum(c["ErrorFlag"] for f in json.loads(run.to_json())["frames"][1:]
                for c in f["carriers"])
    assert marks > 0 and run.errors.sum() == marks


def test_without_modulation_the_initial_phases_stay():
    run = veldran.run(veldran.Settings(PhaseMode=3, Modulate=0), 31)
    assert same_bits(run.initial_phases, run.carrier_phases[0])
    assert same_bits(run.initial_phases, run.carrier_phases[3])


def test_picture_palette_and_rgb():
    run = veldran.run(veldran.Settings(), 12345)
    assert run.picture.shape == (480, 640) and run.picture.dtype == np.uint8
    assert run.palette.shape == (16, 3) and run.picture.max() < 16
    rgb = run.rgb()
    assert rgb.shape == (480, 640, 3) and rgb.dtype == np.uint8
    assert same_bits(rgb, run.palette[run.picture])


@pytest.mark.parametrize("seed,error", [
    (1.0, TypeError), (2.0**63, TypeError), ("7", TypeError), (True, TypeError),
    (-1, ValueError), (2**64, ValueError)])
def test_seeds_are_ints_of_64_bits(seed, error):
    with pytest.raises(error, match="seed must be an int from 0 to 2\\*\\*64 - 1"):
        veldran.run(veldran.Settings(), seed)


def test_numpy_integers_are_seeds():
    assert veldran.run(veldran.Settings(), np.uint64(2**64 - 1)).seed == 2**64 - 1


def test_a_range_check_raises_range_error_and_the_interpreter_goes_on():
    with pytest.raises(veldran.RangeError) as raised:
        veldran._veldran._narrow16(40000)
    assert str(raised.value) == ("Runtime error 201: range check error: the tested value is "
                                 "40000, outside -32768 .. 32767")
    assert isinstance(raised.value, RuntimeError)
    assert veldran._veldran._narrow16(-32768) == -32768

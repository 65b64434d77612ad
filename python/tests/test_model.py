"""The seeds of a study's runs, the textbook rate and the model's Es/N0,
each against a second computation written out here."""

import math

import numpy as np
import pytest

import veldran

MASK = 2**64 - 1


def split_mix_seed(base: int, run: int) -> int:
    x = (base * 0x9E3779B97F4A7C15 + run + 1) & MASK
    x = ((x ^ (x >> 30)) * 0xBF58476D1CE4E5B9) & MASK
    x = ((x ^ (x >> 27)) * 0x94D049BB133111EB) & MASK
    return x ^ (x >> 31)


@pytest.mark.parametrize("base,run", [(0, 0), (1, 0), (1, 12345), (MASK, MASK), (2**53 + 1, 7)])
def test_seed_of_run(base, run):
    assert veldran.seed_of_run(base, run) == split_mix_seed(base, run)


def test_the_seeds_of_a_studys_error_runs_replay_them():
    study = veldran.study(veldran.Settings(NoiseLevel=60), runs=2048, min_errors=0, seed=9)
    error_runs = study.points[0]["errorRuns"]
    assert error_runs
    for error_run in error_runs:
        assert type(error_run["seed"]) is int
        assert error_run["seed"] == veldran.seed_of_run(9, error_run["run"])
        replayed = veldran.run(veldran.Settings(NoiseLevel=60), error_run["seed"])
        assert replayed.errors.sum() == error_run["marks"]


@pytest.mark.parametrize("es_n0", [0.0, 0.5, 3.0, 20.0])
def test_binary_dpsk_is_half_an_exponential(es_n0):
    assert veldran.dpsk_symbol_error_rate(2, es_n0) == pytest.approx(math.exp(-es_n0) / 2,
                                                                     rel=1e-12)


@pytest.mark.parametrize("order", [2, 4, 8, 16])
def test_without_signal_the_rate_is_a_guess(order):
    assert veldran.dpsk_symbol_error_rate(order, 0) == pytest.approx((order - 1) / order)
    assert veldran.dpsk_symbol_error_rate(order, math.inf) == 0


@pytest.mark.parametrize("order,es_n0,error", [(1, 1.0, ValueError), (4, -1.0, ValueError),
                                               (4.0, 1.0, TypeError), (4, "1", TypeError)])
def test_bad_arguments_of_the_rate(order, es_n0, error):
    with pytest.raises(error):
        veldran.dpsk_symbol_error_rate(order, es_n0)


@pytest.mark.parametrize("level", [1, 10, 20, 40, 99])
def test_model_es_n0(level):
    expected = 1.05e11 / (42943119.69 * level * level)
    assert veldran.model_es_n0(level) == pytest.approx(expected, rel=1e-12)
    assert veldran.model_es_n0_db(level) == pytest.approx(10 * math.log10(expected), rel=1e-12)


def test_model_es_n0_known_values_and_limits():
    assert round(veldran.model_es_n0_db(10), 2) == 13.88
    assert round(veldran.model_es_n0_db(99), 2) == -6.03
    assert veldran.model_es_n0(0) == math.inf == veldran.model_es_n0_db(0)
    with pytest.raises(ValueError, match="NoiseLevel cannot be 100: it takes 0 to 99"):
        veldran.model_es_n0(100)
    with pytest.raises(TypeError, match="noise_level must be an int"):
        veldran.model_es_n0_db(10.0)


def test_help_reads_well():
    assert "Runs and statistics of the veldran modem simulator" in veldran.__doc__
    for name in veldran.__all__:
        item = getattr(veldran, name)
        if callable(item):
            assert item.__doc__ and len(item.__doc__) > 40, name
    assert veldran.Settings.__doc__.startswith("Settings(PhaseMode=1, Modulate=1, PskOrder=4")


def test_the_helpers_take_numpy_arrays_and_keep_their_shape():
    levels = np.arange(100)
    decibels = veldran.model_es_n0_db(levels)
    assert isinstance(decibels, np.ndarray) and decibels.dtype == np.float64
    assert decibels.shape == (100,) and decibels.flags.writeable
    assert decibels.tolist() == [veldran.model_es_n0_db(int(level)) for level in levels]
    ratios = veldran.model_es_n0(levels.reshape(4, 25).astype(np.uint8))
    assert ratios.shape == (4, 25) and ratios[0, 0] == math.inf
    assert ratios[3, 24] == veldran.model_es_n0(99)
    es_n0 = np.linspace(0, 12, 9).reshape(3, 3)
    rates = veldran.dpsk_symbol_error_rate(4, es_n0)
    assert rates.shape == (3, 3)
    assert rates.tolist() == [[veldran.dpsk_symbol_error_rate(4, float(x)) for x in row]
                              for row in es_n0]
    assert veldran.dpsk_symbol_error_rate(2, [0.0, 1.0]).tolist() == pytest.approx(
        [0.5, math.exp(-1) / 2], rel=1e-12)
    assert veldran.dpsk_symbol_error_rate(8, np.array([], dtype=float)).shape == (0,)
    assert type(veldran.dpsk_symbol_error_rate(4, np.float64(2.0))) is float
    assert type(veldran.model_es_n0_db(np.int64(40))) is float


@pytest.mark.parametrize("call,error,message", [
    (lambda: veldran.model_es_n0_db(np.array([5, 100])), ValueError,
     "^NoiseLevel cannot be 100: it takes 0 to 99$"),
    (lambda: veldran.model_es_n0(np.array([-3, 5])), ValueError, "NoiseLevel cannot be -3"),
    (lambda: veldran.model_es_n0(np.arange(3.0)), TypeError,
     "model_es_n0\\(\\): noise_level must be an int or an array of ints from 0 to 99, not an "
     "array of dtype float64"),
    (lambda: veldran.dpsk_symbol_error_rate(4, np.array([1.0, -1.0])), ValueError, ""),
    (lambda: veldran.dpsk_symbol_error_rate(4, ["a"]), TypeError,
     "dpsk_symbol_error_rate\\(\\): es_n0 must be a number or an array of numbers"),
    (lambda: veldran.dpsk_symbol_error_rate(4, "1"), TypeError, "not str"),
])
def test_bad_arrays_of_the_helpers(call, error, message):
    with pytest.raises(error, match=message):
        call()

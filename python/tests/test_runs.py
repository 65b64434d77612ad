"""Many runs at once: the same values as one run at a time, on any number of
threads, with no memory left behind."""

import json
import os
import subprocess
import sys

import numpy as np
import pytest

import veldran

VALUES = ["samples", "carrier_phases", "symbol_steps", "spectra", "amplitudes", "dot_q",
          "cross_q", "plane", "aligned", "aligned_magnitudes", "errors", "decided",
          "initial_phases"]


def same_bits(a: np.ndarray, b: np.ndarray) -> bool:
    return a.dtype == b.dtype and a.shape == b.shape and a.tobytes() == b.tobytes()


def test_ten_thousand_runs_equal_ten_thousand_single_runs():
    settings = veldran.Settings(PskOrder=8, NoiseLevel=35)
    seeds = [veldran.seed_of_run(7, i) for i in range(10_000)]
    many = veldran.runs(settings, seeds)
    assert len(many) == 10_000 and many.settings == settings
    assert many.seeds.dtype == np.uint64 and many.seeds.tolist() == seeds
    single = [veldran.run(settings, seed) for seed in seeds]
    for name in VALUES:
        stacked = np.stack([getattr(run, name) for run in single])
        assert same_bits(getattr(many, name), stacked), name
    assert many.plane.shape == (10_000, 3, 12, 2)


@pytest.mark.parametrize("threads", [1, 3])
def test_the_threads_do_not_change_the_values(threads):
    settings = veldran.Settings(SoloHarmonic=13, NoiseLevel=60)
    seeds = np.arange(2**64 - 500, 2**64, dtype=np.uint64)
    reference = veldran.runs(settings, seeds, threads=7)
    other = veldran.runs(settings, seeds, threads=threads)
    for name in VALUES:
        assert same_bits(getattr(other, name), getattr(reference, name)), name


@pytest.mark.parametrize("seeds,error,message", [
    ([1, 2.0], TypeError, "a seed must be an int"),
    ([1, -2], ValueError, "a seed must be an int from 0 to 2\\*\\*64 - 1, not -2"),
    ([2**64], ValueError, "not 18446744073709551616"),
    (np.array([1.0, 2.0]), TypeError, "not an array of dtype float64"),
    (np.array([3, -1]), ValueError, "not -1"),
    (5, TypeError, "not iterable"),
])
def test_bad_seeds_are_refused(seeds, error, message):
    with pytest.raises(error, match=message):
        veldran.runs(veldran.Settings(), seeds)


def test_no_seeds_no_runs():
    assert veldran.runs(veldran.Settings(), []).samples.shape == (0, 4, 70)


def resident_bytes() -> int:
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def test_memory_stays_flat_over_repeated_calls():
    settings = veldran.Settings()
    seeds = range(100_000)
    # Once the C library has handed a large block back to the system, it
    # serves blocks up to that size from its heap and keeps up to twice that
    # much of the heap when they are freed: the second call of a fresh
    # process grows the heap once by ~30 MB, and no call after it does.
    veldran.runs(settings, seeds)
    veldran.runs(settings, seeds)
    after_first = resident_bytes()
    for _ in range(9):
        veldran.runs(settings, seeds)
    grown = resident_bytes() - after_first
    assert grown < 4 * 2**20, f"{grown / 2**20:.1f} MB more after ten calls"


INTERRUPTED = """
import json, os, signal, threading, time
import numpy
import veldran

# Python's own Ctrl-C handler, even where the test runs with SIGINT ignored
# (as a background job of a shell without job control is started).
signal.signal(signal.SIGINT, signal.default_int_handler)
# NumPy's BLAS may keep threads of its own: those are counted before.
before = len(os.listdir("/proc/self/task"))
sent = []
def interrupt():
    time.sleep(0.3)
    sent.append(time.monotonic())
    os.kill(os.getpid(), signal.SIGINT)

threading.Thread(target=interrupt).start()
try:
    veldran.runs(veldran.Settings(), range(500_000), threads=2)
    outcome = {"interrupted": False}
except KeyboardInterrupt:
    ended = time.monotonic()
    time.sleep(0.1)
    outcome = {"interrupted": True, "seconds": ended - sent[0],
               "threads_left": len(os.listdir("/proc/self/task")) - before}
print(json.dumps(outcome))
"""


def test_ctrl_c_stops_the_runs_and_leaves_no_thread():
    done = subprocess.run([sys.executable, "-c", INTERRUPTED], capture_output=True, timeout=60,
                          check=False)
    assert done.returncode == 0, done.stderr.decode()
    outcome = json.loads(done.stdout)
    assert outcome["interrupted"] and outcome["threads_left"] == 0
    assert outcome["seconds"] < 1.0

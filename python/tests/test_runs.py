"""Many runs at once: the same values as one run at a time, on any number of
threads, with no memory left behind."""

import json
import os
import re
import signal
import subprocess
import sys
import textwrap
import time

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
    ([1, 2.0], TypeError, "^runs\\(\\): a seed must be an int .*, not float$"),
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
    assert len(veldran.runs(veldran.Settings(), range(5, 0))) == 0


@pytest.mark.parametrize("seeds", [
    range(2**64 - 3, 2**64), range(2**64 - 1, 2**64 - 300, -97), range(10, 2**64, 2**62),
    range(0, 7, 2**70), range(2**63 - 2, 2**63 + 2)])
def test_a_range_gives_its_seeds_to_the_last_bit(seeds):
    many = veldran.runs(veldran.Settings(), seeds)
    assert many.seeds.tolist() == list(seeds)
    assert many[-1].seed == seeds[-1] and many[0].seed == seeds[0]


@pytest.mark.parametrize("seeds", [range(-1, 5), range(2**64 - 2, 2**64 + 1), range(3, -3, -1)])
def test_a_range_beyond_the_seeds_is_refused(seeds):
    with pytest.raises(ValueError, match="^a seed must be an int from 0 to 2"):
        veldran.runs(veldran.Settings(), seeds)


# What a run of runs() keeps: its values, as one run's arrays take them, and
# its seed in the list taken and in the array of seeds.
_ONE = veldran.run(veldran.Settings(), 0)
RUN_BYTES = sum(getattr(_ONE, name).nbytes for name in VALUES) + 2 * 8


@pytest.mark.parametrize("seeds,counted", [
    ("range(10**9)", "1000000000 seeds"),
    ("range(2**64)", "18446744073709551616 seeds"),
    ("numpy.zeros(10**7, dtype=numpy.uint64)", "10000000 seeds"),
    ("[0] * 10**6", "1000000 seeds"),
    ("itertools.count()", f"more than {2**30 // RUN_BYTES} seeds"),
    ("(i for i in itertools.count())", f"more than {2**30 // RUN_BYTES} seeds"),
])
def test_seeds_beyond_the_memory_limit_raise_memory_error_at_once(seeds, counted):
    program = textwrap.dedent(f"""
        import itertools, json, time
        import numpy
        import veldran
        seeds = {seeds}
        start = time.monotonic()
        try:
            veldran.runs(veldran.Settings(), seeds)
            outcome = "no error"
        except MemoryError as refused:
            outcome = str(refused)
        with open("/proc/self/status") as status:
            peak = next(int(line.split()[1]) * 1024 for line in status
                        if line.startswith("VmHWM:"))
        print(json.dumps({{"outcome": outcome, "seconds": time.monotonic() - start,
                          "peak": peak}}))
    """)
    done = subprocess.run([sys.executable, "-c", program], capture_output=True, timeout=120,
                          env={**os.environ, "VELDRAN_MEMORY_LIMIT": "1G"}, check=False)
    assert done.returncode == 0, done.stderr.decode()
    result = json.loads(done.stdout)
    assert result["outcome"].startswith(f"{counted}: their runs would keep "), result
    assert "more than the 1.0 GiB this process may take (VELDRAN_MEMORY_LIMIT): at most " \
           f"{2**30 // RUN_BYTES} runs; VELDRAN_MEMORY_LIMIT=SIZE sets another limit" \
           in result["outcome"]
    # No value array was made: the process stays within a few seeds' chunks.
    assert result["seconds"] < 2 and result["peak"] < 400 * 2**20, result


def test_seeds_within_the_limit_run(monkeypatch):
    monkeypatch.setenv("VELDRAN_MEMORY_LIMIT", str(1000 * RUN_BYTES))
    assert len(veldran.runs(veldran.Settings(), range(1000))) == 1000
    with pytest.raises(MemoryError, match="1001 seeds"):
        veldran.runs(veldran.Settings(), range(1001))


def test_a_memory_limit_that_is_no_size_is_refused(monkeypatch):
    monkeypatch.setenv("VELDRAN_MEMORY_LIMIT", "lots")
    with pytest.raises(ValueError, match="^VELDRAN_MEMORY_LIMIT=lots is not a size"):
        veldran.runs(veldran.Settings(), [1])


GATHERING = textwrap.dedent("""
    import itertools, sys
    import veldran
    kind = sys.argv[1]
    seeds = {"count": itertools.count(), "generator": (i for i in itertools.count()),
                      }[kind]
    print("ready", flush=True)
    try:
        veldran.runs(veldran.Settings(), seeds)
        print("no interrupt")
    except KeyboardInterrupt:
        print("interrupted")
""")


@pytest.mark.parametrize("kind", ["count", "generator"])
def test_ctrl_c_while_the_seeds_are_taken_ends_within_a_second(kind):
    """Ctrl-C from outside, as a terminal sends it, while an endless iterable
    is taken under a limit that leaves room for 10**9 runs."""
    child = subprocess.Popen([sys.executable, "-c", GATHERING, kind], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE,
                             env={**os.environ, "VELDRAN_MEMORY_LIMIT": "100T"})
    try:
        assert child.stdout.readline() == b"ready\n"
        time.sleep(0.5)
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=30)
        ended = time.monotonic() - sent
    finally:
        child.kill()
    assert out == b"interrupted\n", err.decode()
    assert ended < 1.0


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
import json, os, signal, sys, threading, time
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
    values = json.loads(sys.argv[1])
    count = 500_000 if values is None else 3_000_000  # the marks alone are counted much faster
    veldran.runs(veldran.Settings(), range(count), threads=2, values=values)
    outcome = {"interrupted": False}
except KeyboardInterrupt:
    ended = time.monotonic()
    time.sleep(0.1)
    outcome = {"interrupted": True, "seconds": ended - sent[0],
               "threads_left": len(os.listdir("/proc/self/task")) - before}
print(json.dumps(outcome))
"""


@pytest.mark.parametrize("values", [None, ["errors"]])
def test_ctrl_c_stops_the_runs_and_leaves_no_thread(values):
    done = subprocess.run([sys.executable, "-c", INTERRUPTED, json.dumps(values)],
                          capture_output=True, timeout=60, check=False)
    assert done.returncode == 0, done.stderr.decode()
    outcome = json.loads(done.stdout)
    assert outcome["interrupted"] and outcome["threads_left"] == 0
    assert outcome["seconds"] < 1.0


@pytest.fixture(scope="module")
def hundred():
    settings = veldran.Settings(PskOrder=8, NoiseLevel=45)
    return veldran.runs(settings, [veldran.seed_of_run(3, i) for i in range(100)])


@pytest.mark.parametrize("index", [0, 41, 99, -1, -100, np.int64(7), np.uint8(3)])
def test_a_run_of_runs_is_that_runs_values(hundred, index):
    one = hundred[index]
    assert isinstance(one, veldran.RunValues)
    seed = int(hundred.seeds[index])
    assert one.seed == seed and one.settings == hundred.settings
    alone = veldran.run(hundred.settings, seed)
    for name in VALUES:
        assert same_bits(getattr(one, name), getattr(alone, name)), name


@pytest.mark.parametrize("key", [slice(10, 20), slice(None, None, -7), slice(5, 5), [3, 3, 98],
                                 np.array([0, -1]), np.arange(100) % 3 == 0, []])
def test_runs_sliced_or_picked_are_those_runs(hundred, key):
    picked = hundred[key]
    assert isinstance(picked, veldran.Runs) and picked.settings == hundred.settings
    expected = np.asarray(key) if not isinstance(key, slice) else key
    if isinstance(key, list) and not key:
        expected = np.array([], dtype=np.intp)
    assert same_bits(picked.seeds, hundred.seeds[expected])
    for name in VALUES:
        assert same_bits(getattr(picked, name), getattr(hundred, name)[expected]), name
    assert len(picked) == len(hundred.seeds[expected])


def test_runs_iterate_as_their_indices(hundred):
    assert len(hundred) == 100
    seeds = [one.seed for one in hundred]
    assert seeds == hundred.seeds.tolist()
    errors = [one for one in hundred if one.errors.any()]
    assert [e.seed for e in errors] == hundred.seeds[hundred.errors.any(axis=(1, 2))].tolist()


@pytest.mark.parametrize("key,error", [
    (100, IndexError), (-101, IndexError), (2**70, IndexError), ("3", TypeError),
    ((1, 2), TypeError), (1.0, TypeError), (True, TypeError), (np.ones(99, dtype=bool), IndexError),
    (np.array([[1]]), TypeError), (np.array([0.5]), TypeError)])
def test_bad_indices_of_runs(hundred, key, error):
    with pytest.raises(error):
        hundred[key]


@pytest.mark.parametrize("pick", [lambda m: m, lambda m: m[4], lambda m: m[2:9],
                                  lambda m: m[[1, 5]], lambda m: m[m.errors.any(axis=(1, 2))]],
                         ids=["runs", "run", "slice", "list", "mask"])
def test_no_array_of_runs_can_be_changed(hundred, pick):
    picked = pick(hundred)
    arrays = [getattr(picked, name) for name in VALUES]
    if isinstance(picked, veldran.Runs):
        arrays.append(picked.seeds)
    for array in arrays:
        before = array.copy()
        with pytest.raises(ValueError, match="read-only"):
            array[...] = 0
        with pytest.raises(ValueError):
            array.flags.writeable = True
        assert same_bits(array, before)
    assert same_bits(hundred.seeds, np.array([veldran.seed_of_run(3, i) for i in range(100)],
                                             dtype=np.uint64))


def test_reprs_say_what_the_runs_are(hundred):
    settings = repr(hundred.settings)
    seeds = hundred.seeds
    assert repr(hundred) == (f"<veldran.Runs: 100 runs of {settings}, seeds [{seeds[0]}, "
                             f"{seeds[1]}, {seeds[2]}, ..., {seeds[97]}, {seeds[98]}, "
                             f"{seeds[99]}]>")
    one = hundred[5]
    marks, decided = int(one.errors.sum()), int(one.decided.sum())
    assert repr(one) == (f"<veldran.RunValues seed={seeds[5]} {settings}: {marks} error "
                         f"mark{'' if marks == 1 else 's'}, {decided} decisions>")
    assert repr(hundred[:0]) == f"<veldran.Runs: no runs of {settings}>"
    assert repr(hundred[::-40]) == (f"<veldran.Runs: 3 runs of {settings}, seeds [{seeds[99]}, "
                                    f"{seeds[59]}, {seeds[19]}]>")


# Settings whose marks the counted runs and the recorded runs reach by
# different roads: a solo carrier (the others still marked), a window too
# late to separate the carriers, fixed symbols without modulation.
SOME_SETTINGS = [veldran.Settings(SoloHarmonic=13, NoiseLevel=60),
                 veldran.Settings(PskOrder=8, NoiseLevel=35, WindowStart=33),
                 veldran.Settings(PhaseMode=3, Modulate=0, RandomSymbols=0, NoiseLevel=90)]


@pytest.fixture(scope="module", params=range(len(SOME_SETTINGS)))
def every_array(request):
    settings = SOME_SETTINGS[request.param]
    return veldran.runs(settings, np.arange(2**64 - 700, 2**64, dtype=np.uint64))


@pytest.mark.parametrize("values,kept", [
    (("errors",), ["errors"]),
    ("decided", ["decided"]),
    (["decided", "errors", "errors"], ["errors", "decided"]),
    (("plane", "errors"), ["plane", "errors"]),
    (("samples",), ["samples"]),
    (dict.fromkeys(["initial_phases", "spectra"]), ["spectra", "initial_phases"]),
    ((), []),
])
def test_the_values_asked_are_those_of_every_array(every_array, values, kept):
    some = veldran.runs(every_array.settings, every_array.seeds, values=values, threads=3)
    assert same_bits(some.seeds, every_array.seeds)
    for name in VALUES:
        if name in kept:
            assert same_bits(getattr(some, name), getattr(every_array, name)), name
            with pytest.raises(ValueError, match="read-only"):
                getattr(some, name)[...] = 0
        else:
            assert not hasattr(some, name)
            with pytest.raises(AttributeError, match=f"^{name} was not asked of runs\\(\\): "
                               f"these runs keep {', '.join(kept) or 'no array'}$"):
                getattr(some, name)
    one = some[5]
    for name in kept:
        assert same_bits(getattr(one, name), getattr(every_array[5], name)), name
    assert not hasattr(some[2:4], "amplitudes")


@pytest.mark.parametrize("values,marks", [
    (("errors", "decided"), ": {e} error marks?, {d} decisions>"),
    (("errors",), ": {e} error marks?>"),
    (("decided", "plane"), ": {d} decisions>"),
    (("plane",), ">"),
])
def test_a_run_says_the_marks_it_keeps(values, marks):
    settings = veldran.Settings(NoiseLevel=70)
    one = veldran.runs(settings, [11], values=values)[0]
    alone = veldran.run(settings, 11)
    expected = marks.format(e=int(alone.errors.sum()), d=int(alone.decided.sum()))
    assert re.fullmatch(f"<veldran.RunValues seed=11 {re.escape(repr(settings))}{expected}",
                        repr(one))


def empty_like(runs: veldran.Runs, name: str, fill=0) -> np.ndarray:
    array = np.empty_like(getattr(runs, name))
    array[...] = fill
    return array


def test_out_arrays_are_written_and_stay_the_callers(every_array):
    out = {name: empty_like(every_array, name, 7) for name in ["errors", "plane", "samples"]}
    some = veldran.runs(every_array.settings, every_array.seeds, out=out)
    for name, array in out.items():
        assert getattr(some, name) is array and array.flags.writeable, name
        assert same_bits(array, getattr(every_array, name)), name
    assert not hasattr(some, "spectra")
    # A view that the runs hand out is read only; the caller's array is not.
    with pytest.raises(ValueError, match="read-only"):
        some[3].plane[...] = 0
    with pytest.raises(ValueError, match="read-only"):
        some[1:3].errors[...] = False
    out["plane"][3] = 0
    assert not some[3].plane.any()
    # Written again by the next call, values made beside them.
    again = veldran.runs(every_array.settings, every_array.seeds, values=["errors", "aligned"],
                         out={"errors": out["errors"]})
    assert again.errors is out["errors"]
    assert same_bits(again.aligned, every_array.aligned)
    assert not again.aligned.flags.writeable


@pytest.mark.parametrize("out,values,error,message", [
    ([np.zeros((4, 3, 12), bool)], None, TypeError,
     "^runs\\(\\): out must be a mapping of value names to NumPy arrays, not list$"),
    ({"error": np.zeros((4, 3, 12), bool)}, None, ValueError,
     "^out: no value array is named 'error'; the arrays are samples, carrier_phases, "),
    ({3: np.zeros((4, 3, 12), bool)}, None, TypeError,
     "^runs\\(\\): out must name value arrays by str, not int$"),
    ({"errors": [[False] * 12] * 3}, None, TypeError,
     "^runs\\(\\): out\\['errors'\\] must be a NumPy array, not list$"),
    ({"errors": np.zeros((4, 3, 12), np.int8)}, None, TypeError,
     "^runs\\(\\): out\\['errors'\\] must be of dtype bool, not int8$"),
    ({"plane": np.zeros((4, 3, 12, 2), ">i4")}, None, TypeError,
     "must be of dtype int32, not >i4$"),
    ({"errors": np.zeros((4, 36), bool)}, None, ValueError,
     "^out\\['errors'\\] must have the shape \\(4, 3, 12\\) of 4 runs, not \\(4, 36\\)$"),
    ({"initial_phases": np.zeros((5, 12))}, None, ValueError,
     "^out\\['initial_phases'\\] must have the shape \\(4, 12\\) of 4 runs, not \\(5, 12\\)$"),
    ({"errors": np.zeros((4, 3, 24), bool)[:, :, ::2]}, None, ValueError,
     "^out\\['errors'\\] must be C-contiguous$"),
    ({"errors": np.zeros((4, 3, 12), bool, order="F")}, None, ValueError, "C-contiguous$"),
    ({"errors": np.zeros((4, 3, 12), bool)}, ("plane",), ValueError,
     "^out\\['errors'\\] is not among the values asked: plane$"),
    (None, 3, TypeError,
     "^runs\\(\\): values must be the name of a value array or names of them, not int$"),
    (None, ("plane", b"errors"), TypeError,
     "^runs\\(\\): values must name value arrays by str, not bytes$"),
    (None, ("Plane",), ValueError, "^values: no value array is named 'Plane'; the arrays are "),
])
def test_bad_values_and_out_arrays_are_refused(out, values, error, message):
    with pytest.raises(error, match=message):
        veldran.runs(veldran.Settings(), range(4), values=values, out=out)


def test_out_arrays_that_cannot_be_written_are_refused_before_any_run():
    frozen = veldran.runs(veldran.Settings(), range(4))
    with pytest.raises(ValueError, match="^out\\['errors'\\] must be writeable$"):
        veldran.runs(veldran.Settings(), range(4), out={"errors": frozen.errors})
    memory = np.zeros(4 * 36 * 4 * 2, np.int32)
    plane = memory[:4 * 36 * 2].reshape(4, 3, 12, 2)
    shared = {"plane": plane, "dot_q": memory[4 * 36:4 * 36 * 2].reshape(4, 3, 12)}
    with pytest.raises(ValueError, match="^out\\['dot_q'\\] and out\\['plane'\\] share memory$"):
        veldran.runs(veldran.Settings(), range(4), out=shared)
    # Every array checked before the first run: the good one is untouched.
    good = np.full((4, 3, 12), True)
    with pytest.raises(ValueError, match="shape"):
        veldran.runs(veldran.Settings(), range(4),
                     out={"errors": good, "decided": np.zeros((3, 3, 12), bool)})
    assert good.all()


def test_only_the_arrays_made_count_against_the_memory_limit(monkeypatch):
    monkeypatch.setenv("VELDRAN_MEMORY_LIMIT", str(1000 * (36 + 16)))
    assert len(veldran.runs(veldran.Settings(), range(1000), values="errors")) == 1000
    with pytest.raises(MemoryError, match="1001 seeds"):
        veldran.runs(veldran.Settings(), range(1001), values="errors")
    errors = np.zeros((1001, 3, 12), bool)
    assert veldran.runs(veldran.Settings(), range(1001), out={"errors": errors}).errors is errors

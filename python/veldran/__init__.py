"""Runs and statistics of the veldran modem simulator as NumPy arrays.

veldran simulates a 12-carrier differential-PSK modem: each run sends four
frames of 70 samples on the odd harmonics 7 to 29, adds noise, and the
receiver detects every carrier and decides each symbol. This package runs the
very code of the programs, bit for bit:

    >>> import veldran
    >>> s = veldran.Settings(PskOrder=8, NoiseLevel=40)
    >>> r = veldran.run(s, seed=12345)         # one run, drawn, as veldran-snapshot
    >>> r.plane.shape                          # phase-plane points of frames 2 to 4
    (3, 12, 2)
    >>> many = veldran.runs(s, range(100_000))  # values only, on every core
    >>> st = veldran.study(s, sweep={"NoiseLevel": range(0, 100, 3)}, runs=10**5)
    >>> st.points[0]["rate"]                   # as veldran-stats counts

Settings       the seven values of a settings file, checked by its rules
run()          one run with its picture, as veldran-snapshot makes it
runs()         many runs without pictures, their values stacked
study()        error rates over a grid of settings, as veldran-stats counts them
seed_of_run()  the seed of run i of a study
dpsk_symbol_error_rate(), model_es_n0(), model_es_n0_db()
               the textbook rate of M-DPSK and the model's noise as Es/N0

Seeds are Python ints from 0 to 2**64 - 1 (floats are refused: they cannot
hold every seed). A refused settings file raises SettingsRefused, a failed
range check of the run RangeError; both carry the programs' messages.
"""

import json
import os
from typing import Any, Callable, Dict, Iterable, List, Mapping, Optional, Union

from ._veldran import (
    HARMONICS,
    RangeError,
    Run,
    Runs,
    Settings,
    SettingsRefused,
    dpsk_symbol_error_rate,
    model_es_n0,
    model_es_n0_db,
    seed_of_run,
)
from . import _veldran

__version__: str = _veldran.__version__
__all__ = [
    "HARMONICS",
    "RangeError",
    "Run",
    "Runs",
    "Settings",
    "SettingsRefused",
    "Study",
    "dpsk_symbol_error_rate",
    "model_es_n0",
    "model_es_n0_db",
    "run",
    "runs",
    "seed_of_run",
    "study",
]

for _class in (Run, Runs, Settings):
    _class.__module__ = __name__

def _usable_cores() -> int:
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:  # not on Linux
        return os.cpu_count() or 1


def run(settings: Settings, seed: int) -> Run:
    """One whole run, drawn, exactly as ``veldran-snapshot --seed SEED`` makes it.

    ``seed`` is an int from 0 to 2**64 - 1. The result holds every value the
    run computed as NumPy arrays (see Run), its picture, and to_json() and
    to_png(), which give what veldran-snapshot writes for the same settings
    and seed.
    """
    return _veldran._run(settings, seed)


def runs(settings: Settings, seeds: Iterable[int], threads: Optional[int] = None) -> Runs:
    """Many runs of one settings point, without pictures, on every core.

    ``seeds`` is any iterable of ints (a range, a list, a NumPy integer
    array), each from 0 to 2**64 - 1. Every value array of the result has a
    first axis of one entry per seed, in the order given, and entry i equals
    run(settings, seeds[i]) bit for bit. The work runs outside the global
    interpreter lock on ``threads`` threads (1 to 1024, as for study();
    default: the cores this process may use); Ctrl-C stops it and raises
    KeyboardInterrupt.

    Every run keeps all of its values, about 5.8 KB: 10**5 runs take 580 MB.
    """
    return _veldran._runs(settings, seeds, threads, _usable_cores())


SweepValues = Union[range, int, Iterable[int]]


def _sweep_text(name: str, values: SweepValues) -> str:
    """The sweep as veldran-stats --sweep takes it: NAME=a:b:s for a range
    that counts up, NAME=x,y,... for anything else."""
    if isinstance(values, range) and values.step > 0 and len(values) > 0:
        return f"{name}={values.start}:{values[-1]}:{values.step}"
    if isinstance(values, bool) or isinstance(values, (float, str, bytes)):
        raise TypeError(f"the sweep of {name} must be a range or ints, not {type(values).__name__}")
    if isinstance(values, int):
        return f"{name}={values}"
    items = []
    for value in values:
        if isinstance(value, bool) or not hasattr(value, "__index__"):
            raise TypeError(f"the sweep of {name} must hold ints, not {type(value).__name__}")
        items.append(str(value.__index__()))
    return f"{name}=" + ",".join(items)


class Study:
    """The error rates of a grid of settings points, as veldran-stats counts them.

    Made by study(). Attributes:

    points        one dict per point, first sweep varying fastest, with the keys
                  of veldran-stats' JSON: "settings", "state", "runs",
                  "decided", "errors", "unplaced", "rate", "interval",
                  "carriers" (each with "harmonic", its counts, rate,
                  interval and "perFrame"), "frames" and "errorRuns" (the
                  first runs with an error mark, their seeds as ints and the
                  command that pictures each), and the JSON's other fields of
                  a point (Es/N0, the design effect, ...)
    interrupted   True when Ctrl-C stopped the study: the result is partial
    seconds       the wall-clock time it took
    runs          the runs counted over all points
    threads       the threads it counted on
    """

    def __init__(self, native: Any, interrupted: bool = False) -> None:
        self._native = native
        self.interrupted = interrupted
        self.seconds: float = native.seconds
        self.runs: int = native.runs
        self.threads: int = native.threads
        self._points: Optional[List[Dict[str, Any]]] = None

    def to_json(self) -> str:
        """The JSON text ``veldran-stats --json`` writes for the same study; encoded,
        the very bytes of its file."""
        return self._native.to_json()

    def to_csv(self) -> str:
        """The CSV text ``veldran-stats --csv`` writes for the same study."""
        return self._native.to_csv()

    @property
    def points(self) -> List[Dict[str, Any]]:
        if self._points is None:
            points = json.loads(self.to_json())["points"]
            # The file writes seeds as decimal strings, which every JSON
            # reader keeps whole; here they are ints again.
            for point in points:
                for error_run in point["errorRuns"]:
                    error_run["seed"] = int(error_run["seed"])
            self._points = points
        return self._points

    def frame(self) -> Any:
        """The counts as a pandas DataFrame in long form (needs pandas).

        One row per point, carrier and decided frame, with the columns: the
        seven settings, "point" (its index), "harmonic", "frame" (2 to 4),
        "decided", "errors" and "unplaced".
        """
        import pandas

        rows = []
        for index, point in enumerate(self.points):
            for carrier in point["carriers"]:
                per_frame = carrier["perFrame"]
                for i, frame in enumerate(per_frame["frames"]):
                    rows.append({
                        **point["settings"],
                        "point": index,
                        "harmonic": carrier["harmonic"],
                        "frame": frame,
                        "decided": per_frame["decided"][i],
                        "errors": per_frame["errors"][i],
                        "unplaced": per_frame["unplaced"][i],
                    })
        columns = [*Settings().as_dict(), "point", "harmonic", "frame", "decided", "errors",
                   "unplaced"]
        return pandas.DataFrame(rows, columns=columns)

    def __repr__(self) -> str:
        partial = ", interrupted" if self.interrupted else ""
        return f"<veldran.Study: {len(self.points)} points, {self.runs} runs{partial}>"


def study(settings: Settings,
          sweep: Optional[Mapping[str, SweepValues]] = None,
          runs: int = 10**6,
          min_errors: int = 100,
          seed: int = 1,
          threads: Optional[int] = None,
          progress: Optional[Callable[[int], Any]] = None) -> Study:
    """Counts how often the receiver errs over a grid of settings points.

    The same study, by the same code, as the command line

        veldran-stats --set PhaseMode=... (the seven settings of ``settings``)
                      --sweep NAME=a:b:s (a range) or NAME=x,y (a list), ...
                      --runs RUNS --min-errors MIN_ERRORS --seed SEED

    and to_json() and to_csv() give the bytes it writes. ``sweep`` maps a
    setting's name to its values, a range counting up or a list of ints; the
    first varies fastest. Each point takes up to ``runs`` runs, in blocks of
    1024, and stops after the first block at which its error marks reach
    ``min_errors`` (0: never). ``seed`` (0 to 2**64 - 1) decides every run's
    seed, see seed_of_run(). ``threads`` (1 to 1024; default: the cores this
    process may use) does not change the result. A study veldran-stats would
    refuse raises ValueError with its message, the argument named by its
    keyword, a grid too large for the memory included (the limit found as the
    programs find it, VELDRAN_MEMORY_LIMIT among them).

    The counting runs outside the global interpreter lock. A few times a
    second ``progress``, when given, is called with the runs counted so far.
    Ctrl-C (KeyboardInterrupt) stops the study at the next block, leaving no
    thread behind; the exception's ``study`` attribute holds what was
    counted, marked interrupted.
    """
    texts = [_sweep_text(name, values) for name, values in (sweep or {}).items()]
    try:
        native = _veldran._study(settings, texts, runs, min_errors, seed, threads,
                                 _usable_cores(), progress)
    except KeyboardInterrupt as interrupt:
        partial = getattr(interrupt, "study", None)
        if partial is not None:
            interrupt.study = Study(partial, interrupted=True)
        raise
    return Study(native)

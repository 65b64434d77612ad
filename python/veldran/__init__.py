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
    >>> st.frame(per="point")                  # pandas, as veldran-stats counts

Settings       the seven values of a settings file, checked by its rules
run()          one run with its picture, as veldran-snapshot makes it
runs()         many runs without pictures, their values stacked (Runs,
               indexed by run: RunValues)
study()        error rates over a grid of settings, as veldran-stats counts them;
               with shard=(i, n) one shard's part, and merge() the parts
seed_of_run()  the seed of run i of a study
dpsk_symbol_error_rate(), model_es_n0(), model_es_n0_db()
               the textbook rate of M-DPSK and the model's noise as Es/N0

Seeds are Python ints from 0 to 2**64 - 1 (floats are refused: they cannot
hold every seed). A refused settings file raises SettingsRefused, a failed
range check of the run RangeError; both carry the programs' messages. Every
array the package hands out is read only: copy one to change it.
"""

import html
import json
import os
import sys
from typing import (Any, Callable, Dict, Iterable, List, Literal, Mapping, Optional, Tuple,
                    Union)

from ._veldran import (
    HARMONICS,
    RangeError,
    Run,
    RunValues,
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
    "RunValues",
    "Runs",
    "Settings",
    "SettingsRefused",
    "Study",
    "dpsk_symbol_error_rate",
    "merge",
    "model_es_n0",
    "model_es_n0_db",
    "run",
    "runs",
    "seed_of_run",
    "study",
]

for _class in (Run, RunValues, Runs, Settings, RangeError, SettingsRefused):
    _class.__module__ = __name__
for _function in (dpsk_symbol_error_rate, model_es_n0, model_es_n0_db, seed_of_run):
    try:
        _function.__module__ = __name__
    except AttributeError:  # a built-in function's module cannot be set on every Python
        pass


def __dir__() -> List[str]:
    """The public names only."""
    return sorted(__all__ + ["__version__"])


def _usable_cores() -> int:
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:  # not on Linux
        return os.cpu_count() or 1


#: The names of the model's variants, as --noise and --detector take them.
Noise = Literal["spec", "centred", "gaussian"]
Detector = Literal["spec", "exact-sectors", "ideal"]


def run(settings: Settings, seed: int, *, noise: Optional[Noise] = None,
        detector: Optional[Detector] = None) -> Run:
    """One whole run, drawn, exactly as ``veldran-snapshot --seed SEED`` makes it.

    ``seed`` is an int from 0 to 2**64 - 1. The result holds every value the
    run computed as NumPy arrays (see Run), its picture, and to_json() and
    to_png(), which give what veldran-snapshot writes for the same settings
    and seed. A notebook shows its picture.

    ``noise`` and ``detector`` choose a variant of the modem's model, as
    ``--noise`` and ``--detector`` do (None: the modem's own, "spec"):
    noise "spec" (the draws' one-sided values), "centred" (the same draws
    about their mean) or "gaussian" (zero-mean Gaussian noise of the same
    variance from the same words); detector "spec" (the rounded point
    against the thresholds 0.707 and 0.925), "exact-sectors" (the rounded
    point against cos(pi/M)) or "ideal" (the unrounded comparison, the
    textbook detector). The runs of one seed share their draws under every
    model. A variant's picture has the same pixels; its to_png() names the
    variant in a text chunk and its to_json() in a field of its own.
    """
    return _veldran._run(settings, seed, noise, detector)


def runs(settings: Settings, seeds: Iterable[int], threads: Optional[int] = None, *,
         values: Union[None, str, Iterable[str]] = None,
         out: Optional[Mapping[str, Any]] = None, noise: Optional[Noise] = None,
         detector: Optional[Detector] = None) -> Runs:
    """Many runs of one settings point, without pictures, on every core.

    ``seeds`` is any iterable of ints (a range, a list, a NumPy integer
    array), each from 0 to 2**64 - 1. Every value array of the result has a
    first axis of one entry per seed, in the order given, and entry i equals
    run(settings, seeds[i]) bit for bit; ``result[i]`` is run i's values.
    The work runs outside the global interpreter lock on ``threads`` threads
    (1 to 1024, as for study(); default: the cores this process may use);
    Ctrl-C stops it and raises KeyboardInterrupt, while the seeds are taken
    as well as while they run.

    ``values`` names the arrays to make, e.g. ``("plane", "errors")`` (a
    single name will do); the default is every array, or those of ``out``
    when it is given. Only those are computed and kept: with nothing but
    "errors" and "decided" the runs are counted as study() counts them,
    several times faster. Asking the result for another array raises AttributeError.
    ``out`` maps names to arrays of the caller's to write them into,
    C-contiguous, writeable and of the array's dtype and shape with the
    seeds' number first (``numpy.empty((len(seeds), 3, 12), dtype=bool)``
    for "errors"): the result holds those very arrays, which stay the
    caller's and writeable, and a later call may write them again.

    Every run keeps all of its values, about 5.6 KiB: 10**5 runs take 580 MB;
    fewer values keep less, the arrays of ``out`` nothing. Seeds whose runs
    would not fit the memory this process may take (as veldran-stats
    reckons it: MemAvailable, the control group's memory.max, or
    VELDRAN_MEMORY_LIMIT=SIZE) raise MemoryError before any run: at once for
    a range, a list or an array, at the chunk that goes beyond for an
    iterator.

    ``noise`` and ``detector`` choose the model's variant, as for run();
    the result and each run of it name theirs (``noise``, ``detector``),
    and run(v.settings, v.seed, noise=v.noise, detector=v.detector) draws
    run v again.
    """
    return _veldran._runs(settings, seeds, threads, values, out, _usable_cores(), noise,
                          detector)


SweepValues = Union[range, int, Iterable[int]]
Progress = Union[None, bool, Callable[[int, int], Any]]


def _sweep_text(name: str, values: SweepValues) -> str:
    """The sweep as veldran-stats --sweep takes it: NAME=a:b:s for a range
    that counts up, NAME=x,y,... for anything else."""
    if isinstance(values, range) and values.step > 0 and len(values) > 0:
        return f"{name}={values.start}:{values[-1]}:{values.step}"
    if isinstance(values, bool) or isinstance(values, (float, str, bytes)):
        raise TypeError(f"study(): the sweep of {name} must be a range or ints, not "
                        f"{type(values).__name__}")
    if isinstance(values, int) or hasattr(values, "__index__"):
        return f"{name}={values.__index__()}"
    items = []
    for value in values:
        if isinstance(value, bool) or not hasattr(value, "__index__"):
            raise TypeError(f"study(): the sweep of {name} must hold ints, not "
                            f"{type(value).__name__}")
        items.append(str(value.__index__()))
    return f"{name}=" + ",".join(items)


def _in_notebook() -> bool:
    """Whether this is a Jupyter kernel's interpreter."""
    ipython = sys.modules.get("IPython")
    shell = ipython.get_ipython() if ipython is not None else None
    return type(shell).__name__ == "ZMQInteractiveShell"


def _progress_bar() -> Any:
    """tqdm's bar for a notebook when ipywidgets can draw it, its text bar
    otherwise; None without tqdm."""
    try:
        import tqdm
    except ImportError:
        return None
    if _in_notebook():
        try:
            import ipywidgets  # noqa: F401  (tqdm.notebook draws with it)
            from tqdm.notebook import tqdm as notebook_bar
            return notebook_bar
        except ImportError:
            pass
    return tqdm.tqdm


class _Bar:
    """A progress bar fed by the study's callback with (runs done, total)."""

    def __init__(self, bar_class: Any) -> None:
        self._bar = bar_class(total=None, unit=" runs", unit_scale=True, desc="study")

    def __call__(self, done: int, total: int) -> None:
        if self._bar.total != total:
            self._bar.total = total
        self._bar.update(done - self._bar.n)

    def close(self) -> None:
        self._bar.close()


def _progress_callback(progress: Progress) -> Tuple[Optional[Callable[[int, int], Any]],
                                                     Optional[_Bar]]:
    if callable(progress) and not isinstance(progress, bool):
        return progress, None
    if progress is False:
        return None, None
    bar_class = _progress_bar()
    if bar_class is None:
        if progress is True:
            raise ImportError("study(progress=True) draws its bar with tqdm, which is not "
                              "installed (Debian: apt-get install python3-tqdm)")
        return None, None
    if progress is None and not _in_notebook():
        return None, None
    bar = _Bar(bar_class)
    return bar, bar


def _number(value: float, form: str) -> str:
    return "-" if value != value else format(value, form)  # NaN: nothing to show


class Study:
    """The error rates of a grid of settings points, as veldran-stats counts them.

    Made by study() or merge(). Its files: to_json(), to_csv(),
    to_csv_long(), the bytes veldran-stats writes; frame() the same in
    pandas. A notebook shows a table of its points; repr() costs nothing.

    Es/N0 has one figure under three names: frame()'s column "es_n0_db",
    the CSV's "esn0_db_full_window" and the JSON's "esN0dB" (in points):
    model_es_n0_db(NoiseLevel) rounded to 0.01 dB, none without noise.
    """

    def __init__(self, native: Any, interrupted: bool = False) -> None:
        """Made by study() and merge() from the native study ``native``; marked
        ``interrupted`` when Ctrl-C stopped it."""
        self._native = native
        self._interrupted = interrupted or native.partial
        self._points: Optional[List[Dict[str, Any]]] = None

    @property
    def interrupted(self) -> bool:
        """True when Ctrl-C stopped the study, or one of the shards merged: the
        result is partial."""
        return self._interrupted

    @property
    def seconds(self) -> Optional[float]:
        """The wall-clock time the count took; None for a merged study."""
        return self._native.seconds

    @property
    def runs(self) -> int:
        """The runs counted over all points."""
        return self._native.runs

    @property
    def threads(self) -> Optional[int]:
        """The threads it counted on; None for a merged study."""
        return self._native.threads

    def to_json(self, reference: bool = False) -> str:
        """The JSON text ``veldran-stats --json`` writes for the same study (with
        --reference when ``reference``); encoded, the very bytes of its file."""
        return self._native.to_json(reference)

    def to_csv(self, reference: bool = False) -> str:
        """The CSV text ``veldran-stats --csv`` writes for the same study (with
        --reference when ``reference``): one line per point."""
        return self._native.to_csv(reference)

    def to_csv_long(self) -> str:
        """The CSV text ``veldran-stats --csv-long`` writes for the same study:
        one line per point, carrier that transmits and frame 2 to 4."""
        return self._native.to_csv_long()

    @property
    def points(self) -> List[Dict[str, Any]]:
        """One dict per point, first sweep varying fastest, with the keys of
        veldran-stats' JSON: "settings", "esN0dB", "ebN0dB", "state", "runs",
        "decided", "errors", "unplaced", "rate", "interval",
        "clusterInterval", "carriers" (each with "harmonic", its counts, rate,
        intervals and "perFrame"), "frames", "explain" (of a study with
        explain=True: the chain's steps) and "errorRuns" (the first runs with
        an error mark, their seeds as ints and the command that pictures
        each), and the JSON's other fields of a point. Read from the JSON on first use:
        frame() is the quicker way to the numbers of a large grid."""
        if self._points is None:
            points = json.loads(self.to_json())["points"]
            # The file writes seeds as decimal strings, which every JSON
            # reader keeps whole; here they are ints again.
            for point in points:
                for error_run in point["errorRuns"]:
                    error_run["seed"] = int(error_run["seed"])
            self._points = points
        return self._points

    @property
    def noise(self) -> str:
        """The noise model counted: "spec" (the modem's own), "centred" or
        "gaussian"; "spec" for a study that explains its rates, whose
        points' counts are the modem's own (its steps in frame(per="step"))."""
        return self._native.noise

    @property
    def detector(self) -> str:
        """The detector counted: "spec" (the modem's own), "exact-sectors" or
        "ideal"; "spec" for a study that explains its rates."""
        return self._native.detector

    @property
    def explain(self) -> bool:
        """True for a study that counted the chain of five models (study(...,
        explain=True)): its steps are frame(per="step")."""
        return self._native.explain

    def _variant_text(self) -> Optional[str]:
        """The model counted as a person reads it when it is not the modem's
        own: "noise gaussian, detector ideal", "detector exact-sectors", or
        "the chain textbook > shape > mean > rounding > spec"; None for the
        modem's own model."""
        if self.explain:
            return "the chain " + " > ".join(_veldran._Study.step_names)
        named = [f"{what} {name}" for what, name in (("noise", self.noise),
                                                        ("detector", self.detector))
                 if name != "spec"]
        return ", ".join(named) if named else None

    def frame(self, reference: bool = False, per: str = "frame") -> Any:
        """The counts as a pandas DataFrame (needs pandas).

        ``per="frame"`` (the default): the long form of ``to_csv_long()``, one
        row per point, carrier that transmits and decided frame, with the
        columns: the seven settings, "point" (its index in points),
        "es_n0_db", "eb_n0_db", "reference" (with ``reference=True``: the
        M-DPSK rate at that Es/N0, 7 digits), "state", "harmonic", "frame" (2
        to 4), "decided", "errors", "unplaced", "rate" and its 95 % Wilson
        interval "low", "high", and the model, "noise" and "detector". A cell
        has at most one decision a run, so its plain interval needs no
        allowance for runs as clusters.

        ``per="point"``: one row per point, as ``to_csv()`` but for the rates
        of the carriers: the settings, "point", "es_n0_db", "eb_n0_db",
        "reference", "state", "runs", "decided", "errors", "unplaced",
        "rate", "low", "high", "rate_with_unplaced", "design_effect" and the
        interval with runs as clusters, "cluster_low", "cluster_high"; then
        "noise", "detector"; then the same three of each carrier over its
        frames, "design_effect_k7", "cluster_low_k7", "cluster_high_k7" to
        "..._k29" (NaN for a carrier that does not send), and of each frame
        over its carriers, "design_effect_f2" to "cluster_high_f4".

        ``per="step"`` (a study with explain=True): one row per point and
        step of the chain from the textbook to the modem's own model, counted
        on the same runs: the settings, "point", "es_n0_db", "eb_n0_db",
        "reference", "state", "step" ("textbook", "shape", "mean",
        "rounding", "spec", in that order), the step's model "noise" and
        "detector", "runs", its "decided", "errors", "unplaced" and "rate"
        over its own decisions with "low", "high", "design_effect",
        "cluster_low", "cluster_high"; "ratio", the rate over the step
        before's, and its paired 95 % interval "ratio_low", "ratio_high" (NaN
        for the textbook step); where the study sweeps NoiseLevel,
        "es_n0_db_at_rate", the Es/N0 at which the step's rate reaches
        explain_at (interpolated on the sweep), and "loss_db", that less the
        textbook step's (NaN where there is none). The "spec" step's counts
        are the point's own. The chain of each point, as factors:

            f = study.frame(per="step")
            f.pivot(index="es_n0_db", columns="step", values="ratio").plot(logy=True)

        Every figure is the number the files write (floats that read back
        exactly). Es/N0 has one figure under three names: "es_n0_db" here, the
        CSV's "esn0_db_full_window" and the JSON's "esN0dB"; Eb/N0 likewise
        "eb_n0_db", "ebn0_db_full_window" and "ebN0dB" (Es/N0 less 10
        log10(log2 M), rounded alike). Both are NaN without noise, "rate" NaN
        with nothing decided; "state" is a categorical of "not run",
        "interrupted", "min-errors reached", "all runs", and "noise",
        "detector" and "step" categoricals of their names. The rate against
        Es/N0, the points without an error as their upper bound:

            f = study.frame(per="point")
            ax = f[f.errors > 0].pivot(index="es_n0_db", columns="PskOrder",
                                       values="rate").plot(logy=True, marker="o")
            f[f.errors == 0].plot.scatter("es_n0_db", "cluster_high", marker="v", ax=ax)
        """
        import pandas

        columns = self._native.columns(per, reference)
        native = _veldran._Study
        for name, categories in (("state", native.states), ("noise", native.noise_names),
                                 ("detector", native.detector_names),
                                 ("step", native.step_names)):
            if name in columns:
                columns[name] = pandas.Categorical.from_codes(columns[name],
                                                              categories=categories)
        return pandas.DataFrame(columns, copy=False)

    def __repr__(self) -> str:
        native = self._native
        kind = "merged" if native.threads is None else f"{native.threads} threads"
        partial = ", interrupted" if self._interrupted else ""
        variant = self._variant_text()
        model = "" if variant is None else variant + ", "
        return (f"<veldran.Study: {native.point_count} points, {native.runs} runs, seed "
                f"{native.seed}, {model}{kind}{partial}>")

    #: The rows a notebook's table shows from each end of a larger grid.
    _HTML_ROWS = 10

    def _repr_html_(self) -> str:
        """A table of the points for a notebook, its caption naming the model:
        the swept settings, Es/N0, Eb/N0, runs, errors, rate, cluster
        interval and state; the first and last ten of a larger grid."""
        native = self._native
        columns = native.columns("point", False)
        count = native.point_count
        ends = self._HTML_ROWS
        shown = list(range(count)) if count <= 2 * ends else [
            *range(ends), None, *range(count - ends, count)]
        names = native.swept
        head = [*names, "Es/N0 dB", "Eb/N0 dB", "runs", "errors", "rate",
                "95 % cluster interval", "state"]
        states = _veldran._Study.states
        rows = []
        for index in shown:
            if index is None:
                rows.append(f'<tr><td colspan="{len(head)}">&hellip; {count - 2 * ends} more '
                            "points &hellip;</td></tr>")
                continue
            cells = [str(columns[name][index]) for name in names] + [
                _number(columns["es_n0_db"][index], ".2f"),
                _number(columns["eb_n0_db"][index], ".2f"),
                str(columns["runs"][index]),
                str(columns["errors"][index]),
                _number(columns["rate"][index], ".3g"),
                f"[{columns['cluster_low'][index]:.3g}, {columns['cluster_high'][index]:.3g}]",
                states[columns["state"][index]],
            ]
            rows.append("<tr>" + "".join(f"<td>{html.escape(cell)}</td>" for cell in cells)
                        + "</tr>")
        partial = ", interrupted: partial" if self._interrupted else ""
        model = self._variant_text() or "the modem's own model"
        caption = html.escape(f"veldran study of {native.base!r}, {model}: "
                              f"{count} points of up to {native.most_runs} runs, {native.runs} "
                              f"counted, seed {native.seed}{partial}")
        header = "".join(f"<th>{html.escape(name)}</th>" for name in head)
        return (f"<table><caption>{caption}</caption><thead><tr>{header}</tr></thead>"
                f"<tbody>{''.join(rows)}</tbody></table>")


def study(settings: Settings,
          sweep: Optional[Mapping[str, SweepValues]] = None,
          runs: int = 10**6,
          min_errors: int = 100,
          seed: int = 1,
          threads: Optional[int] = None,
          progress: Progress = None,
          *,
          shard: Optional[Tuple[int, int]] = None,
          noise: Optional[Noise] = None,
          detector: Optional[Detector] = None,
          explain: bool = False,
          explain_at: Optional[float] = None) -> Union[Study, bytes]:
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

    ``shard=(i, n)`` counts shard i of n (from 1, as ``--shard i/n``) and
    gives its part: the JSON bytes veldran-stats --shard i/n --json writes,
    to be merged with the others by merge() (or veldran-stats merge) on any
    machine. Each part is a plain bytes object, so any engine that runs a
    function and hands back its result (Dask, a process pool, a batch
    system) can count the shards.

    ``noise`` and ``detector`` count a variant of the modem's model, as
    ``--noise`` and ``--detector`` do (see run(); None: the modem's own).
    ``explain=True`` counts every run under the five models of the chain
    from the textbook to the modem's own model, as ``--explain``: textbook
    (noise "gaussian", detector "ideal"; the M-DPSK reference beside it),
    shape ("centred", "ideal"), mean ("spec", "ideal"), rounding ("spec",
    "exact-sectors") and spec (the modem's own, whose counts are a plain
    study's); frame(per="step") has each step's rate, cluster interval,
    ratio to the step before with its paired interval and, where NoiseLevel
    is swept, its loss in dB at the rate ``explain_at`` (as
    ``--explain-at``, default 0.01). The files and parts are veldran-stats'
    bytes for the same options.

    The counting runs outside the global interpreter lock. ``progress``: a
    callable is called a few times a second with the runs counted and the
    runs the study may take in all (a point that reaches min_errors takes
    fewer, and the total falls); None shows a bar in a Jupyter notebook when
    tqdm is installed, and nothing elsewhere; True a bar anywhere (tqdm
    needed), False nothing. Ctrl-C (KeyboardInterrupt) stops the study at the
    next block, leaving no thread behind; the exception's ``study`` attribute
    holds what was counted, marked interrupted (a shard's: its part).
    """
    texts = [_sweep_text(name, values) for name, values in (sweep or {}).items()]
    if not isinstance(explain, bool) and type(explain).__name__ != "bool_":
        raise TypeError(f"study(): explain must be a bool, not {type(explain).__name__}")
    callback, bar = _progress_callback(progress)
    try:
        native = _veldran._study(settings, texts, runs, min_errors, seed, threads,
                                 _usable_cores(), callback, shard, noise, detector,
                                 bool(explain), explain_at)
    except KeyboardInterrupt as interrupt:
        partial = getattr(interrupt, "study", None)
        if partial is not None:
            interrupt.study = (partial.to_part() if shard is not None
                               else Study(partial, interrupted=True))
        raise
    finally:
        if bar is not None:
            bar.close()
    return native.to_part() if shard is not None else Study(native)


Part = Union[bytes, bytearray, memoryview, str, "os.PathLike[str]"]


def merge(parts: Iterable[Part]) -> Study:
    """The study that the shards' parts add up to, as ``veldran-stats merge``
    gives it: its to_json(), to_csv() and to_csv_long() are the bytes the
    merge writes.

    Each part is what study(..., shard=(i, n)) gave (bytes, or the same text
    as a str), or a path (pathlib.Path, os.PathLike) to a part's file that
    ``veldran-stats --shard i/n --json FILE`` wrote. A part that does not
    belong (another study, a shard twice, one missing, a damaged file) raises
    ValueError with the merge's reason. A merge of parts of which one was
    interrupted is partial: its ``interrupted`` is True.
    """
    return Study(_veldran._merge(list(parts)))

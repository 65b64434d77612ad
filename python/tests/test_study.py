"""Studies: the bytes veldran-stats writes for the same arguments, on one
thread and on several; the sweeps; Ctrl-C."""

import io
import json
import re
import subprocess
import sys
import textwrap
import time

import numpy as np
import pandas
import pytest

import veldran
from conftest import SAMPLE_SETTINGS, run_program, set_arguments

BASE = veldran.Settings(PskOrder=8, NoiseLevel=30)
GRID = {"NoiseLevel": range(20, 45, 12), "PskOrder": [4, 2]}
GRID_ARGUMENTS = ["--sweep", "NoiseLevel=20:44:12", "--sweep", "PskOrder=4,2"]


@pytest.fixture(scope="module")
def stats_files(tmp_path_factory):
    """veldran-stats' JSON and CSV for the small grid, on four threads, the
    base point given as the seven --set alone, in a folder with no settings
    file: the command line the module describes its study as."""
    folder = tmp_path_factory.mktemp("stats")
    done = run_program("veldran-stats", *set_arguments(BASE), *GRID_ARGUMENTS, "--runs", 5000,
                       "--min-errors", 40, "--seed", 2**64 - 2, "--threads", 4,
                       "--json", folder / "s.json", "--csv", folder / "s.csv", cwd=folder)
    assert done.returncode == 0, done.stderr.decode()
    return (folder / "s.json").read_bytes(), (folder / "s.csv").read_bytes()


@pytest.mark.parametrize("threads", [1, 5])
def test_json_and_csv_are_the_programs_bytes(stats_files, threads):
    study = veldran.study(BASE, sweep=GRID, runs=5000, min_errors=40, seed=2**64 - 2,
                          threads=threads)
    assert study.to_json().encode() == stats_files[0]
    assert study.to_csv().encode() == stats_files[1]
    assert study.threads == threads and not study.interrupted


def test_points_and_frame_hold_the_counts(stats_files):
    study = veldran.study(BASE, sweep=GRID, runs=5000, min_errors=40, seed=2**64 - 2)
    points = json.loads(stats_files[0])["points"]
    for point in points:
        for error_run in point["errorRuns"]:
            error_run["seed"] = int(error_run["seed"])
    assert study.points == points and len(points) == 6
    assert [p["settings"]["NoiseLevel"] for p in points] == [20, 32, 44] * 2
    assert study.runs == sum(p["runs"] for p in points)
    frame = study.frame()
    assert len(frame) == 6 * 12 * 3
    assert list(frame.columns[:7]) == list(BASE.as_dict())
    by_point = frame.groupby("point")[["decided", "errors", "unplaced"]].sum()
    for index, point in enumerate(points):
        assert by_point.loc[index].tolist() == [point["decided"], point["errors"],
                                                point["unplaced"]]
    first = frame.iloc[0]
    assert (first["harmonic"], first["frame"]) == (7, 2)
    assert first["errors"] == points[0]["carriers"][0]["perFrame"]["errors"][0]


def test_a_solo_point_and_no_sweep_as_the_program_counts(tmp_path):
    solo = veldran.Settings(SoloHarmonic=29, NoiseLevel=70)
    done = run_program("veldran-stats", "--settings", SAMPLE_SETTINGS, *set_arguments(solo),
                       "--runs", 3000, "--min-errors", 0, "--seed", 0, "--json", tmp_path / "j")
    assert done.returncode == 0, done.stderr.decode()
    study = veldran.study(solo, runs=3000, min_errors=0, seed=0)
    assert study.to_json().encode() == (tmp_path / "j").read_bytes()
    assert len(study.frame()) == 3


def test_progress_is_called_with_the_runs_counted_and_the_total():
    seen = []
    study = veldran.study(BASE, sweep={"NoiseLevel": [40, 50]}, runs=4096, min_errors=0,
                          threads=2, progress=lambda done, total: seen.append((done, total)))
    done = [d for d, _ in seen]
    assert seen and done == sorted(done) and seen[-1] == (study.runs, 8192)
    assert all(total == 8192 for _, total in seen)


def test_the_total_falls_as_points_stop_at_min_errors():
    seen = []
    study = veldran.study(BASE, sweep={"NoiseLevel": [60, 70, 80]}, runs=10**6, min_errors=50,
                          threads=1, progress=lambda done, total: seen.append((done, total)))
    totals = [t for _, t in seen]
    assert totals[0] <= 3 * 10**6 and totals == sorted(totals, reverse=True)
    assert all(d <= t for d, t in seen) and seen[-1] == (study.runs, study.runs)
    assert study.runs == 3 * 1024


def test_an_exception_in_progress_stops_the_study():
    def refuse(_done, _total):
        raise LookupError("enough")

    with pytest.raises(LookupError, match="enough"):
        veldran.study(BASE, runs=10**8, min_errors=0, threads=2, progress=refuse)


@pytest.mark.parametrize("sweep,error,message", [
    ({"NoiseLevel": range(0, 120, 10)}, ValueError, "'NoiseLevel=0:110:10': .*99"),
    ({"PskOrder": [2, 3]}, ValueError, "PskOrder cannot be 3: it takes 2, 4 or 8"),
    ({"Noise": [1]}, ValueError, "no setting is called 'Noise'"),
    ({"NoiseLevel": []}, ValueError, "'NoiseLevel='"),
    ({"NoiseLevel": [1.5]}, TypeError, "must hold ints, not float"),
    ({"NoiseLevel": 2.0}, TypeError, "must be a range or ints, not float"),
])
def test_bad_sweeps_are_refused_with_the_programs_messages(sweep, error, message):
    with pytest.raises(error, match=message):
        veldran.study(BASE, sweep=sweep, runs=10)


@pytest.mark.parametrize("arguments,error,message", [
    ({"runs": 1e6}, TypeError, "study(): runs must be an int, not float"),
    ({"min_errors": -1}, ValueError,
     "min_errors: not an unsigned 64-bit decimal number: -1 "
     "(min_errors takes 0 to 18446744073709551615)"),
    ({"seed": 2**64}, ValueError,
     "seed: not an unsigned 64-bit decimal number: 18446744073709551616 "
     "(seed takes 0 to 18446744073709551615)"),
    ({"threads": True}, TypeError, "study(): threads must be an int, not bool"),
])
def test_bad_counts_are_refused(arguments, error, message):
    with pytest.raises(error, match=f"^{re.escape(message)}$"):
        veldran.study(BASE, **{"runs": 10, **arguments})


BAD_STUDY_GRID = ["--sweep", "NoiseLevel=0:99:1", "--sweep", "WindowStart=0:35:1"]

# The bad studies of both front ends: the command line's arguments, study()'s
# keywords (None where Python cannot say it: a dict sweeps a setting once),
# the memory limit set, and the one message, with
# each argument named as the front end names it.
BAD_STUDIES = [
    (["--runs", "0"], {"runs": 0}, None, "{runs}: must be at least 1: 0"),
    (["--runs", "512409557603043101"], {"runs": 512409557603043101}, None,
     "{runs}: must be at most 512409557603043100: 512409557603043101"),
    # Runs that once wrapped around to no blocks: counted nothing, silently.
    (["--runs", str(2**64 - 1023)], {"runs": 2**64 - 1023}, None,
     "{runs}: must be at most 512409557603043100: 18446744073709550593"),
    (BAD_STUDY_GRID, {"sweep": {"NoiseLevel": range(100), "WindowStart": range(36)}}, "10M",
     "the grid of 3600 points needs about 13.9 MiB to count and write (2.2 KiB a point), "
     "more than the 10.0 MiB this process may take (VELDRAN_MEMORY_LIMIT); "
     "VELDRAN_MEMORY_LIMIT=SIZE sets another limit"),
    (["--sweep", "NoiseLevel="], {"sweep": {"NoiseLevel": []}}, None,
     "{sweep}: 'NoiseLevel=': empty sweep: give a value (10), a list (2,4,8) or a range (0:99:3)"),
    (["--sweep", "Noise=1"], {"sweep": {"Noise": [1]}}, None,
     "{sweep}: 'Noise=1': no setting is called 'Noise' (the settings are PhaseMode, Modulate, "
     "PskOrder, RandomSymbols, SoloHarmonic, NoiseLevel, WindowStart)"),
    (["--sweep", "PskOrder=2", "--sweep", "PskOrder=4"], None, None,
     "{sweep}: 'PskOrder=4': PskOrder is swept twice (also by 'PskOrder=2')"),
    (["--shard", "1/65537", "--json", "p.json"], {"shard": (1, 65537)}, None,
     "{shard}: '1/65537' is not I/N with 1 <= I <= N <= 65536 (shard I of N shards)"),
    (["--threads", "1025"], {"threads": 1025}, None, "{threads}: must be at most 1024: 1025"),
]


@pytest.mark.parametrize("command_line,keywords,memory_limit,message", BAD_STUDIES)
def test_a_bad_study_is_refused_alike_by_both(tmp_path, monkeypatch, command_line, keywords,
                                              memory_limit, message):
    if memory_limit is not None:
        monkeypatch.setenv("VELDRAN_MEMORY_LIMIT", memory_limit)
    done = run_program("veldran-stats", *set_arguments(BASE), *command_line, "--check",
                       cwd=tmp_path)
    assert done.returncode == 2
    said = message.format(runs="--runs", sweep="--sweep", shard="--shard", threads="--threads")
    assert done.stderr.decode() == f"veldran-stats: {said}\n"
    if keywords is not None:
        said = message.format(runs="runs", sweep="sweep", shard="shard", threads="threads")
        with pytest.raises(ValueError, match=f"^{re.escape(said)}$"):
            veldran.study(BASE, **{"runs": 10, **keywords})


def test_runs_takes_the_threads_of_a_study():
    with pytest.raises(ValueError, match="^threads: must be at most 1024: 1025$"):
        veldran.runs(BASE, range(3), threads=1025)
    assert len(veldran.runs(BASE, range(3), threads=1024)) == 3


def test_sweep_texts_are_those_of_a_command_line():
    study = veldran.study(BASE, sweep={"WindowStart": range(1, 30, 14), "PhaseMode": 2,
                                       "PskOrder": range(8, 1, -6)}, runs=1)
    arguments = json.loads(study.to_json())["arguments"]
    assert arguments["sweep"] == ["WindowStart=1:29:14", "PhaseMode=2", "PskOrder=8,2"]
    assert arguments["set"] == [f"{name}={value}" for name, value in BASE.as_dict().items()]


INTERRUPTED = textwrap.dedent("""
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
        time.sleep(0.5)
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    threading.Thread(target=interrupt).start()
    try:
        veldran.study(veldran.Settings(), sweep={"NoiseLevel": range(0, 100)}, runs=10**9,
                      min_errors=0, threads=4)
        outcome = {"interrupted": False}
    except KeyboardInterrupt as stopped:
        ended = time.monotonic()
        time.sleep(0.1)
        outcome = {"interrupted": True, "seconds": ended - sent[0],
                   "threads_left": len(os.listdir("/proc/self/task")) - before,
                   "partial": stopped.study.interrupted, "runs": stopped.study.runs,
                   "state": stopped.study.points[0]["state"]}
    print(json.dumps(outcome))
""")


def test_ctrl_c_stops_the_study_within_a_second_and_leaves_no_thread():
    done = subprocess.run([sys.executable, "-c", INTERRUPTED], capture_output=True, timeout=60,
                          check=False)
    assert done.returncode == 0, done.stderr.decode()
    outcome = json.loads(done.stdout)
    assert outcome["interrupted"]
    assert outcome["seconds"] < 1.0
    assert outcome["threads_left"] == 0
    assert outcome["partial"] and outcome["runs"] > 0 and outcome["state"] == "interrupted"


# The bound of --runs: its decisions, 36 a run, must be counted in 64 bits.
MOST_RUNS = 512409557603043100


@pytest.mark.parametrize("runs", [MOST_RUNS + 1, 2**64 - 1023, 2**64 - 1,
                                  np.iinfo(np.uint64).max])
def test_runs_beyond_the_command_lines_bound_are_refused_as_there(runs):
    with pytest.raises(ValueError, match=f"runs.*must be at most {MOST_RUNS}"):
        veldran.study(BASE, runs=runs, min_errors=1)


def test_the_most_runs_are_taken_until_min_errors():
    study = veldran.study(veldran.Settings(NoiseLevel=99), runs=MOST_RUNS, min_errors=1)
    assert study.points[0]["state"] == "min-errors reached" and study.runs == 1024
    assert json.loads(study.to_json())["arguments"]["runs"] == MOST_RUNS


# A grid with a point without noise (no Es/N0), one that carries a single
# carrier and points stopped by min_errors.
FIGURES = {"NoiseLevel": [0, 35, 70], "SoloHarmonic": [0, 11]}
FIGURE_ARGUMENTS = ["--sweep", "NoiseLevel=0,35,70", "--sweep", "SoloHarmonic=0,11"]


@pytest.fixture(scope="module")
def figures_files(tmp_path_factory):
    """veldran-stats' files of that grid with --reference, and its --csv-long."""
    folder = tmp_path_factory.mktemp("figures")
    done = run_program("veldran-stats", *set_arguments(BASE), *FIGURE_ARGUMENTS, "--runs", 3000,
                       "--min-errors", 60, "--seed", 5, "--reference", "--json",
                       folder / "s.json", "--csv", folder / "s.csv", "--csv-long",
                       folder / "long.csv", cwd=folder)
    assert done.returncode == 0, done.stderr.decode()
    return {name: (folder / name).read_bytes() for name in ["s.json", "s.csv", "long.csv"]}


@pytest.fixture(scope="module")
def figures():
    return veldran.study(BASE, sweep=FIGURES, runs=3000, min_errors=60, seed=5)


def test_reference_and_long_csv_are_the_programs_bytes(figures, figures_files):
    assert figures.to_json(reference=True).encode() == figures_files["s.json"]
    assert figures.to_csv(reference=True).encode() == figures_files["s.csv"]
    assert figures.to_csv_long().encode() == figures_files["long.csv"]


def read_csv(text: str):
    return pandas.read_csv(io.StringIO(text), float_precision="round_trip")


def test_the_frame_per_point_holds_the_csvs_numbers(figures):
    frame = figures.frame(reference=True, per="point")
    csv = read_csv(figures.to_csv(reference=True))
    csv = csv.rename(columns={"esn0_db_full_window": "es_n0_db",
                              "ebn0_db_full_window": "eb_n0_db"})
    csv = csv.drop(columns=[c for c in csv.columns if c.startswith("rate_k")])
    csv.insert(7, "point", range(len(csv)))
    csv.insert(9, "eb_n0_db", csv.pop("eb_n0_db"))
    # Besides the CSV's columns, each frame's design effect and cluster
    # interval, which the JSON gives (see test_variants).
    by_frame = [c for c in frame.columns if c.endswith(("_f2", "_f3", "_f4"))]
    assert len(by_frame) == 9
    assert list(frame.columns) == list(csv.columns) + by_frame
    for name in ["state", "noise", "detector"]:
        assert str(frame[name].dtype) == "category", name
    pandas.testing.assert_frame_equal(
        frame.drop(columns=by_frame).astype({"state": str, "noise": str, "detector": str}), csv,
        check_dtype=False)
    assert np.isnan(frame["es_n0_db"][0])
    assert frame["es_n0_db"][1] == round(veldran.model_es_n0_db(35), 2) == 3.0


def test_the_long_frame_holds_the_long_csvs_numbers(figures):
    frame = figures.frame(reference=True)
    csv = read_csv(figures.to_csv_long())
    assert len(frame) == 3 * (12 + 1) * 3
    assert [c for c in frame.columns if c in csv.columns] == list(csv.columns)
    pandas.testing.assert_frame_equal(
        frame[list(csv.columns)].astype({"state": str, "noise": str, "detector": str}), csv,
        check_dtype=False)
    per_point = figures.frame(reference=True, per="point").set_index("point")
    for name in ["es_n0_db", "eb_n0_db", "reference"]:
        expected = per_point.loc[frame["point"], name].to_numpy()
        assert np.array_equal(frame[name].to_numpy(), expected, equal_nan=True), name
    sums = frame.groupby("point")[["decided", "errors", "unplaced"]].sum()
    assert (sums.to_numpy() == per_point[["decided", "errors", "unplaced"]].to_numpy()).all()


def test_frames_take_no_other_form(figures):
    with pytest.raises(ValueError, match="per must be 'frame', 'point' or 'step', not 'carrier'"):
        figures.frame(per="carrier")
    with pytest.raises(ValueError, match="per='step' needs the chain's counts: a study with "
                                         "explain=True"):
        figures.frame(per="step")


def test_the_rate_against_es_n0_in_three_lines(figures):
    """The plot the Study's docstring shows, measured points and upper bounds."""
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    f = figures.frame(per="point")
    ax = f[f.errors > 0].pivot(index="es_n0_db", columns="SoloHarmonic",
                               values="rate").plot(logy=True, marker="o")
    f[f.errors == 0].plot.scatter("es_n0_db", "cluster_high", marker="v", ax=ax)
    assert ax.get_yscale() == "log" and len(ax.get_lines()) == 2


@pytest.fixture(scope="module")
def large():
    """10,800 points of one run each: the rows of a large grid, quickly."""
    return veldran.study(BASE, sweep={"NoiseLevel": range(0, 100), "WindowStart": range(0, 36),
                                      "PskOrder": [2, 4, 8]}, runs=1, min_errors=0)


def test_repr_table_and_frame_do_not_read_the_json(large, monkeypatch):
    def refuse(*_arguments, **_keywords):
        raise AssertionError("the JSON was read")

    monkeypatch.setattr(veldran.json, "loads", refuse)
    started = time.perf_counter()
    text = repr(large)
    took = time.perf_counter() - started
    assert text == f"<veldran.Study: 10800 points, 10800 runs, seed 1, {large.threads} threads>"
    assert took < 0.01
    started = time.perf_counter()
    frame = large.frame()
    took = time.perf_counter() - started
    assert len(frame) == 388_800 and took < 0.3
    assert "<table>" in large._repr_html_()


def test_the_notebooks_table_shows_the_ends_of_a_large_grid(large):
    table = large._repr_html_()
    rows = re.findall(r"<tr>(.*?)</tr>", table.split("<tbody>")[1])
    assert len(rows) == 21 and "10780 more points" in rows[10]
    assert "the modem&#x27;s own model" in table.split("</caption>")[0]
    header = re.findall(r"<th>(.*?)</th>", table)
    assert header == ["NoiseLevel", "WindowStart", "PskOrder", "Es/N0 dB", "Eb/N0 dB", "runs",
                      "errors", "rate", "95 % cluster interval", "state"]
    points = large.frame(per="point")
    last = points.iloc[-1]
    cells = re.findall(r"<td>(.*?)</td>", rows[-1])
    assert cells[:6] == ["99", "35", "8", f"{last.es_n0_db:.2f}", f"{last.eb_n0_db:.2f}", "1"]
    assert cells[-1] == "all runs"
    assert re.findall(r"<td>(.*?)</td>", rows[0])[3] == "-"  # no Es/N0 without noise


def test_the_table_of_a_small_study_shows_every_point(figures):
    table = figures._repr_html_()
    assert len(re.findall(r"<tr>", table)) == 1 + 6
    assert f"seed 5" in table and "SoloHarmonic" in table
    assert "min-errors reached" in table


@pytest.fixture(scope="module")
def shard_files(tmp_path_factory):
    """The parts of veldran-stats --shard i/3 and their merge."""
    folder = tmp_path_factory.mktemp("shards")
    arguments = [*set_arguments(BASE), *GRID_ARGUMENTS, "--runs", 5000, "--min-errors", 40,
                 "--seed", 2**64 - 2]
    for i in (1, 2, 3):
        done = run_program("veldran-stats", *arguments, "--shard", f"{i}/3", "--threads", 2,
                           "--json", folder / f"part{i}.json", cwd=folder)
        assert done.returncode == 0, done.stderr.decode()
    done = run_program("veldran-stats", "merge", *[folder / f"part{i}.json" for i in (1, 2, 3)],
                       "--json", folder / "merged.json", "--csv-long", folder / "merged.csv",
                       cwd=folder)
    assert done.returncode == 0, done.stderr.decode()
    return folder


def test_shards_are_the_programs_parts_and_merge_as_it_does(shard_files, stats_files):
    parts = [veldran.study(BASE, sweep=GRID, runs=5000, min_errors=40, seed=2**64 - 2,
                           threads=threads, shard=(i, 3)) for i, threads in [(1, 1), (2, 3),
                                                                              (3, 2)]]
    for i, part in enumerate(parts, 1):
        assert type(part) is bytes
        assert part == (shard_files / f"part{i}.json").read_bytes()
    merged = veldran.merge(reversed(parts))
    assert merged.to_json().encode() == (shard_files / "merged.json").read_bytes()
    assert merged.to_json().encode() == stats_files[0]
    assert merged.to_csv_long().encode() == (shard_files / "merged.csv").read_bytes()
    assert not merged.interrupted and merged.seconds is None and merged.threads is None
    assert repr(merged) == "<veldran.Study: 6 points, " + f"{merged.runs} runs, seed " \
                           f"{2**64 - 2}, merged>"
    # Paths to the programs' parts, and the parts' text, merge alike.
    files = [shard_files / f"part{i}.json" for i in (1, 2, 3)]
    assert veldran.merge(files).to_json() == merged.to_json()
    assert veldran.merge([p.decode() for p in parts]).to_csv() == merged.to_csv()


@pytest.mark.parametrize("parts,error,message", [
    ([], ValueError, "^no parts to merge$"),
    ([b"{}"], ValueError, "^merge refused: part 1: "),
    ([3], TypeError, "merge\\(\\): a part must be the bytes or str of a shard's JSON, or a path "
                     "to its file, not int"),
])
def test_merge_refuses_what_is_no_set_of_parts(parts, error, message):
    with pytest.raises(error, match=message):
        veldran.merge(parts)


def test_a_part_given_twice_or_missing_is_refused_with_the_merges_reason():
    part = veldran.study(BASE, runs=2048, min_errors=0, shard=(1, 2))
    with pytest.raises(ValueError, match="part 2: shard 1/2 is given twice \\(also part 1\\)"):
        veldran.merge([part, part])
    with pytest.raises(ValueError, match="merge refused"):
        veldran.merge([part])


@pytest.mark.parametrize("shard,error,message", [
    ((3, 2), ValueError, "^shard: '3/2' is not I/N with 1 <= I <= N <= 65536 \\(shard I of N "
                         "shards\\)$"),
    ((0, 1), ValueError, "^shard: '0/1' is not I/N"),
    ((-1, 2), ValueError, "^shard: '-1/2' is not I/N"),
    ((1.0, 2), TypeError, "study\\(\\): shard's i must be an int"),
    ([1, 2], TypeError, "shard must be a pair \\(i, n\\) of ints"),
])
def test_bad_shards_are_refused_as_the_command_line_refuses_them(shard, error, message):
    with pytest.raises(error, match=message):
        veldran.study(BASE, runs=10, shard=shard)


def test_a_bar_with_tqdm_and_none_without(capsys, monkeypatch):
    pytest.importorskip("tqdm")
    study = veldran.study(BASE, sweep={"NoiseLevel": [40, 50]}, runs=4096, min_errors=0,
                          progress=True)
    bar = capsys.readouterr().err
    assert "study" in bar and "8.19k/8.19k" in bar and study.runs == 8192
    # Outside a notebook the default shows nothing.
    veldran.study(BASE, runs=2048, min_errors=0)
    assert capsys.readouterr().err == ""
    monkeypatch.setitem(sys.modules, "tqdm", None)
    veldran.study(BASE, runs=2048, min_errors=0, progress=None)
    with pytest.raises(ImportError, match="python3-tqdm"):
        veldran.study(BASE, runs=2048, min_errors=0, progress=True)

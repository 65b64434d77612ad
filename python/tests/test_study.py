"""Studies: the bytes veldran-stats writes for the same arguments, on one
thread and on several; the sweeps; Ctrl-C."""

import json
import subprocess
import sys
import textwrap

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
    ({"runs": 0}, ValueError, "runs must be an int from 1 to 2\\*\\*64 - 1, not 0"),
    ({"runs": 1e6}, TypeError, "runs must be an int"),
    ({"min_errors": -1}, ValueError, "min_errors must be an int"),
    ({"seed": 2**64}, ValueError, "seed must be an int"),
    ({"threads": 0}, ValueError, "threads must be an int from 1 to 1024, not 0"),
])
def test_bad_counts_are_refused(arguments, error, message):
    with pytest.raises(error, match=message):
        veldran.study(BASE, **{"runs": 10, **arguments})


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

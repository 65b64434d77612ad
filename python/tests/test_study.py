"""Studies: the bytes veldran-stats writes for the same arguments, on one
thread and on several; the sweeps; Ctrl-C."""

import json
import re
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


def test_progress_is_called_with_the_runs_counted():
    seen = []
    study = veldran.study(BASE, sweep={"NoiseLevel": [40, 50]}, runs=4096, min_errors=0,
                          threads=2, progress=seen.append)
    assert seen and seen == sorted(seen) and seen[-1] == study.runs == 8192


def test_an_exception_in_progress_stops_the_study():
    def refuse(_runs):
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
    ({"runs": 1e6}, TypeError, "runs must be an int, not float"),
    ({"min_errors": -1}, ValueError,
     "min_errors: not an unsigned 64-bit decimal number: -1 "
     "(min_errors takes 0 to 18446744073709551615)"),
    ({"seed": 2**64}, ValueError,
     "seed: not an unsigned 64-bit decimal number: 18446744073709551616 "
     "(seed takes 0 to 18446744073709551615)"),
    ({"threads": True}, TypeError, "threads must be an int, not bool"),
])
def test_bad_counts_are_refused(arguments, error, message):
    with pytest.raises(error, match=f"^{re.escape(message)}$"):
        veldran.study(BASE, **{"runs": 10, **arguments})


BAD_STUDY_GRID = ["--sweep", "NoiseLevel=0:99:1", "--sweep", "WindowStart=0:35:1"]

# The bad studies of both front ends: the command line's arguments, study()'s
# keywords (None where Python cannot say it: a dict sweeps a setting once,
# study() counts no shard), the memory limit set, and the one message, with
# each argument named as the front end names it.
BAD_STUDIES = [
    (["--runs", "0"], {"runs": 0}, None, "{runs}: must be at least 1: 0"),
    (["--runs", "512409557603043101"], {"runs": 512409557603043101}, None,
     "{runs}: must be at most 512409557603043100: 512409557603043101"),
    # Runs that once wrapped around to no blocks: counted nothing, silently.
    (["--runs", str(2**64 - 1023)], {"runs": 2**64 - 1023}, None,
     "{runs}: must be at most 512409557603043100: 18446744073709550593"),
    (BAD_STUDY_GRID, {"sweep": {"NoiseLevel": range(100), "WindowStart": range(36)}}, "100M",
     "the grid of 3600 points needs about 351.6 MiB to count and write (100.0 KiB a point), "
     "more than the 100.0 MiB this process may take (VELDRAN_MEMORY_LIMIT); "
     "VELDRAN_MEMORY_LIMIT=SIZE sets another limit"),
    (["--sweep", "NoiseLevel="], {"sweep": {"NoiseLevel": []}}, None,
     "{sweep}: 'NoiseLevel=': empty sweep: give a value (10), a list (2,4,8) or a range (0:99:3)"),
    (["--sweep", "Noise=1"], {"sweep": {"Noise": [1]}}, None,
     "{sweep}: 'Noise=1': no setting is called 'Noise' (the settings are PhaseMode, Modulate, "
     "PskOrder, RandomSymbols, SoloHarmonic, NoiseLevel, WindowStart)"),
    (["--sweep", "PskOrder=2", "--sweep", "PskOrder=4"], None, None,
     "{sweep}: 'PskOrder=4': PskOrder is swept twice (also by 'PskOrder=2')"),
    (["--shard", "1/65537", "--json", "p.json"], None, None,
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
        said = message.format(runs="runs", sweep="sweep", threads="threads")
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

"""veldran-stats' files as other programs read them.

Runs veldran-stats on a small study and checks, with readers that are not
ours: every seed in the JSON reads back exactly through a JSON reader that
holds numbers as doubles (Python's json with parse_int=float), the long CSV
read with the csv module adds up to the JSON's counts, and the man page's
json_normalize lines load the JSON (when pandas is installed); and on a
terminal the progress line names each point by its swept values.

usage: result_files_test.py VELDRAN-STATS SETTINGS-FILE
"""

import csv
import json
import os
import shutil
import subprocess
import sys
import tempfile

MASK = (1 << 64) - 1


def seed_of_run(seed, run):
    """SplitMix64's mixer on seed * 0x9E3779B97F4A7C15 + run + 1, as documented."""
    x = (seed * 0x9E3779B97F4A7C15 + run + 1) & MASK
    x ^= x >> 30
    x = (x * 0xBF58476D1CE4E5B9) & MASK
    x ^= x >> 27
    x = (x * 0x94D049BB133111EB) & MASK
    return x ^ (x >> 31)


def check(condition, message):
    if not condition:
        print("FAILED: " + message)
        sys.exit(1)


def check_seeds(study):
    check(study["format"] == 3.0, "the result's format is 3")
    check(study["seed"] == "7" and study["arguments"]["seed"] == "7", "the study seed is a string")
    beyond_doubles = 0
    listed = 0
    for point in study["points"]:
        for run in point["errorRuns"]:
            seed = run["seed"]
            check(isinstance(seed, str), "seed %r is a string" % (seed,))
            expected = seed_of_run(7, int(run["run"]))
            check(int(seed) == expected, "seed %s is run %d's" % (seed, run["run"]))
            check(("--seed %s " % seed) in run["replay"], "the replay command names " + seed)
            beyond_doubles += float(expected) != expected
            listed += 1
    check(listed > 10, "runs with error marks are listed (%d)" % listed)
    check(beyond_doubles > 0, "some seeds lie beyond what a double holds exactly")


def settings_key(row_or_settings):
    names = ("PhaseMode", "Modulate", "PskOrder", "RandomSymbols", "SoloHarmonic",
             "NoiseLevel", "WindowStart")
    return tuple(int(row_or_settings[name]) for name in names)


def check_long_csv(study, path):
    with open(path, newline="") as table:
        rows = list(csv.DictReader(table))
    cells = {}
    for row in rows:
        key = (settings_key(row), int(row["harmonic"]), int(row["frame"]))
        check(key not in cells, "one row per point, carrier and frame")
        cells[key] = row
    expected_rows = 0
    for point in study["points"]:
        settings = settings_key(point["settings"])
        totals = [0, 0, 0]
        for carrier in point["carriers"]:
            per_frame = carrier["perFrame"]
            for i, frame in enumerate(per_frame["frames"]):
                row = cells[(settings, int(carrier["harmonic"]), int(frame))]
                check(row["state"] == point["state"], "the state of every row")
                for n, name in enumerate(("decided", "errors", "unplaced")):
                    check(int(row[name]) == per_frame[name][i],
                          "%s of %s harmonic %s frame %s" % (name, settings, carrier["harmonic"],
                                                            frame))
                    totals[n] += int(row[name])
                expected_rows += 1
        check(totals == [point["decided"], point["errors"], point["unplaced"]],
              "the rows of %s add up to its counts" % (settings,))
    check(len(rows) == expected_rows, "no row beyond the JSON's cells")


def check_pandas(path):
    try:
        import pandas as pd
    except ImportError:
        print("pandas is not installed: the json_normalize lines are not tried")
        return
    study = json.load(open(path))
    points = pd.json_normalize(study["points"])
    carriers = pd.json_normalize(study["points"], record_path="carriers",
                                 meta=[["settings", "NoiseLevel"], ["settings", "PskOrder"]])
    check(len(points) == len(study["points"]), "json_normalize gives a row per point")
    check(int(points["errors"].sum()) == sum(p["errors"] for p in study["points"]),
          "json_normalize keeps the counts")
    check(len(carriers) == sum(len(p["carriers"]) for p in study["points"]),
          "json_normalize gives a row per carrier")


def check_progress(stats, work):
    """On a terminal the progress line names the point by its swept values."""
    import pty
    terminal, side = pty.openpty()
    child = subprocess.Popen([stats, "--sweep", "NoiseLevel=10,20", "--sweep", "PskOrder=4",
                              "--runs", "400000", "--min-errors", "0", "--threads", "2"],
                             cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=side)
    os.close(side)
    shown = b""
    while True:
        try:
            chunk = os.read(terminal, 4096)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
    os.close(terminal)
    check(child.wait() == 0, "the study on a terminal ends with 0")
    check(b"\x1b[KNoiseLevel 10, PskOrder 4 (point 1 of 2): " in shown,
          "the progress line names the point: %r" % shown[:200])


def main():
    stats, settings = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="veldran-result-files-")
    try:
        shutil.copy(settings, os.path.join(work, "VELDRAN.txt"))
        subprocess.run([stats, "--sweep", "NoiseLevel=0,25,40", "--sweep", "PskOrder=2,8",
                        "--set", "SoloHarmonic=0", "--runs", "2048", "--min-errors", "0",
                        "--seed", "7", "--threads", "2", "--json", "r.json", "--csv-long",
                        "long.csv"], cwd=work, check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(work, "r.json")) as text:
            doubles = json.load(text, parse_int=float)
        with open(os.path.join(work, "r.json")) as text:
            study = json.load(text)
        check_seeds(doubles)
        check_long_csv(study, os.path.join(work, "long.csv"))
        check_pandas(os.path.join(work, "r.json"))
        check_progress(stats, work)
    finally:
        shutil.rmtree(work)
    print("passed")


main()

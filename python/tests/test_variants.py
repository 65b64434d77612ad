"""The model's variants and the chain of five models through the module: the
bytes veldran-snapshot and veldran-stats write with the same --noise,
--detector and --explain, shards and merge, the refusals of the command
line, and the frames' columns against the JSON."""

import json
import math
import re

import numpy as np
import pytest

import veldran
from conftest import run_program, set_arguments

BASE = veldran.Settings(PskOrder=4, NoiseLevel=25)

# (noise, detector) as keywords; None leaves the modem's own.
VARIANTS = [("gaussian", "ideal"), ("centred", "exact-sectors"), ("spec", "ideal"),
            (None, "exact-sectors"), ("gaussian", None)]


def model_options(noise, detector):
    """The command line's options for a variant."""
    return [*(["--noise", noise] if noise else []),
            *(["--detector", detector] if detector else [])]


@pytest.mark.parametrize("noise,detector", VARIANTS)
def test_a_variants_run_is_the_snapshots_bytes(snapshot, noise, detector):
    settings = BASE.replace(NoiseLevel=40)
    expected_json, expected_png = snapshot(settings, 77, *model_options(noise, detector))
    r = veldran.run(settings, 77, noise=noise, detector=detector)
    assert r.to_json().encode() == expected_json
    assert r.to_png() == expected_png


def test_a_variant_changes_the_run_and_not_the_modems_own():
    settings = BASE.replace(NoiseLevel=40)
    own = veldran.run(settings, 5)
    assert veldran.run(settings, 5, noise="spec", detector="spec").to_json() == own.to_json()
    gaussian = veldran.run(settings, 5, noise="gaussian")
    assert not np.array_equal(gaussian.samples, own.samples)
    assert json.loads(gaussian.to_json())["model"] != json.loads(own.to_json()).get("model")


@pytest.mark.parametrize("noise,detector", VARIANTS[:3])
def test_runs_of_a_variant_are_its_runs_one_by_one(noise, detector):
    settings = BASE.replace(NoiseLevel=45)
    seeds = list(range(40)) + [2**64 - 1]
    many = veldran.runs(settings, seeds, threads=3, noise=noise, detector=detector)
    marks = veldran.runs(settings, seeds, values=("errors", "decided"), noise=noise,
                         detector=detector)
    own = veldran.runs(settings, seeds, values="errors")
    for i, seed in enumerate(seeds):
        one = veldran.run(settings, seed, noise=noise, detector=detector)
        assert np.array_equal(many[i].plane, one.plane)
        assert np.array_equal(many[i].errors, one.errors)
        assert np.array_equal(marks[i].errors, one.errors)
        assert np.array_equal(marks[i].decided, one.decided)
    assert not np.array_equal(marks.errors, own.errors)  # the variant was counted


def test_runs_name_their_model_and_replay_by_it():
    many = veldran.runs(BASE, range(20), noise="centred", detector="exact-sectors")
    some = many[many.errors.any(axis=(1, 2))]
    assert len(some) > 0
    for runs in (many, some, some[0]):
        assert (runs.noise, runs.detector) == ("centred", "exact-sectors")
        assert " noise centred, detector exact-sectors" in repr(runs)
    one = some[0]
    again = veldran.run(one.settings, one.seed, noise=one.noise, detector=one.detector)
    assert np.array_equal(again.errors, one.errors) and np.array_equal(again.plane, one.plane)
    assert (again.noise, again.detector) == ("centred", "exact-sectors")
    own = veldran.run(BASE, 1)
    assert (own.noise, own.detector) == ("spec", "spec") and "noise" not in repr(own)


GRID = {"NoiseLevel": [0, 20, 30], "SoloHarmonic": [0, 13]}
GRID_ARGUMENTS = ["--sweep", "NoiseLevel=0,20,30", "--sweep", "SoloHarmonic=0,13"]


def stats(folder, *arguments):
    settings = [] if arguments[0] == "merge" else set_arguments(BASE)
    done = run_program("veldran-stats", *settings, *arguments, cwd=folder)
    assert done.returncode == 0, done.stderr.decode()


def study_files(folder, *arguments):
    """veldran-stats' JSON, CSV and long CSV for the arguments."""
    stats(folder, *arguments, "--json", folder / "s.json", "--csv", folder / "s.csv",
          "--csv-long", folder / "long.csv")
    return [(folder / name).read_bytes() for name in ("s.json", "s.csv", "long.csv")]


@pytest.fixture(scope="module")
def variant_study():
    return veldran.study(BASE, sweep=GRID, runs=4000, min_errors=50, seed=9, noise="gaussian",
                         detector="ideal")


def test_a_variants_study_is_the_programs_bytes(tmp_path, variant_study):
    files = study_files(tmp_path, *GRID_ARGUMENTS, "--runs", 4000, "--min-errors", 50, "--seed",
                        9, "--noise", "gaussian", "--detector", "ideal")
    assert variant_study.to_json().encode() == files[0]
    assert variant_study.to_csv().encode() == files[1]
    assert variant_study.to_csv_long().encode() == files[2]
    assert (variant_study.noise, variant_study.detector) == ("gaussian", "ideal")
    assert not variant_study.explain


# The chain on a sweep of NoiseLevel at two alphabets, so that each curve
# has its losses, at a target rate of its own.
CHAIN = {"NoiseLevel": range(10, 41, 10), "PskOrder": [2, 8]}
CHAIN_ARGUMENTS = ["--sweep", "NoiseLevel=10:40:10", "--sweep", "PskOrder=2,8", "--runs", 3072,
                   "--min-errors", 0, "--seed", 3, "--explain", "--explain-at", "0.02"]


@pytest.fixture(scope="module")
def chain():
    return veldran.study(BASE, sweep=CHAIN, runs=3072, min_errors=0, seed=3, explain=True,
                         explain_at=0.02)


@pytest.fixture(scope="module")
def chain_files(tmp_path_factory):
    folder = tmp_path_factory.mktemp("chain")
    return study_files(folder, *CHAIN_ARGUMENTS)


def test_the_chains_study_is_the_programs_bytes(chain, chain_files):
    assert chain.to_json().encode() == chain_files[0]
    assert chain.to_csv().encode() == chain_files[1]
    assert chain.to_csv_long().encode() == chain_files[2]
    assert chain.explain and (chain.noise, chain.detector) == ("spec", "spec")


def test_the_chains_shards_are_the_programs_parts_and_merge_to_the_whole(tmp_path, chain,
                                                                          chain_files):
    parts = []
    for i in (1, 2, 3):
        stats(tmp_path, *CHAIN_ARGUMENTS, "--shard", f"{i}/3", "--json", tmp_path / f"p{i}.json")
        part = veldran.study(BASE, sweep=CHAIN, runs=3072, min_errors=0, seed=3, explain=True,
                             explain_at=0.02, shard=(i, 3), threads=2)
        assert part == (tmp_path / f"p{i}.json").read_bytes()
        parts.append(part)
    stats(tmp_path, "merge", *[tmp_path / f"p{i}.json" for i in (1, 2, 3)], "--json",
          tmp_path / "merged.json", "--csv", tmp_path / "merged.csv")
    merged = veldran.merge(parts[::-1])
    assert merged.to_json().encode() == (tmp_path / "merged.json").read_bytes()
    assert merged.to_csv().encode() == (tmp_path / "merged.csv").read_bytes()
    assert merged.to_json() == chain.to_json() and merged.explain
    assert merged.frame(per="step").equals(chain.frame(per="step"))


def test_merge_refuses_parts_of_another_model():
    own = veldran.study(BASE, runs=2048, min_errors=0, shard=(1, 2))
    other = veldran.study(BASE, runs=2048, min_errors=0, shard=(2, 2), noise="centred")
    with pytest.raises(ValueError, match="^merge refused: .*(model|noise|centred)"):
        veldran.merge([own, other])


# The bad model arguments of both front ends: the command line's, study()'s
# keywords, and the one message, each argument named as the front end names
# it.
BAD_MODELS = [
    (["--noise", "white"], {"noise": "white"}, "{noise}: must be spec, centred or gaussian: white"),
    (["--detector", "best"], {"detector": "best"},
     "{detector}: must be spec, exact-sectors or ideal: best"),
    (["--explain", "--noise", "gaussian"], {"explain": True, "noise": "gaussian"},
     "{explain}: counts its own five models, from the textbook to the modem's own: no {noise} "
     "or {detector} besides"),
    (["--explain-at", "0.01"], {"explain_at": 0.01},
     "{explain_at}: is the rate of {explain}'s losses: give {explain}"),
    (["--explain", "--explain-at", "1.5"], {"explain": True, "explain_at": 1.5},
     "{explain_at}: must be a rate between 0 and 1, such as 0.01 or 1e-3: 1.5"),
]

OPTION_NAMES = {"noise": "--noise", "detector": "--detector", "explain": "--explain",
                "explain_at": "--explain-at"}


@pytest.mark.parametrize("command_line,keywords,message", BAD_MODELS)
def test_a_bad_model_is_refused_alike_by_both(tmp_path, command_line, keywords, message):
    done = run_program("veldran-stats", *set_arguments(BASE), *command_line, "--check",
                       cwd=tmp_path)
    assert done.returncode == 2
    # The names are checked as the options are read, the rest by the study
    # builder, whose messages name the program.
    first = done.stderr.decode().splitlines()[0]
    assert first.removeprefix("veldran-stats: ") == message.format(**OPTION_NAMES)
    said = message.format(**{name: name for name in OPTION_NAMES})
    with pytest.raises(ValueError, match=f"^{re.escape(said)}$"):
        veldran.study(BASE, runs=10, **keywords)


@pytest.mark.parametrize("call", [
    lambda **model: veldran.run(BASE, 1, **model),
    lambda **model: veldran.runs(BASE, range(3), **model),
], ids=["run", "runs"])
def test_runs_refuse_a_bad_model_as_the_snapshot_does(tmp_path, call):
    done = run_program("veldran-snapshot", *set_arguments(BASE), "--noise", "white", "--json",
                       tmp_path / "r.json", cwd=tmp_path)
    assert done.returncode == 2
    assert "--noise: must be spec, centred or gaussian: white" in done.stderr.decode()
    with pytest.raises(ValueError, match="^noise: must be spec, centred or gaussian: white$"):
        call(noise="white")
    with pytest.raises(ValueError, match="^detector: must be spec, exact-sectors or ideal: "
                                         "Ideal$"):
        call(detector="Ideal")


def written(value):
    """A JSON figure as a frame holds it: NaN for null."""
    return math.nan if value is None else value


def same(a, b):
    return (math.isnan(a) and math.isnan(b)) if isinstance(a, float) and math.isnan(a) else a == b


def test_the_point_frame_holds_the_jsons_figures_by_carrier_and_frame(variant_study):
    frame = variant_study.frame(per="point")
    points = json.loads(variant_study.to_json())["points"]
    assert len(frame) == len(points) == 6
    for row, point in zip(frame.itertuples(), points):
        assert same(row.es_n0_db, written(point["esN0dB"]))
        assert same(row.eb_n0_db, written(point["ebN0dB"]))
        assert same(row.design_effect, written(point["designEffect"]))
        assert [row.cluster_low, row.cluster_high] == point["clusterInterval"]
        assert (row.noise, row.detector) == ("gaussian", "ideal")
        carriers = {c["harmonic"]: c for c in point["carriers"]}
        for k in veldran.HARMONICS:
            effect = getattr(row, f"design_effect_k{k}")
            bounds = [getattr(row, f"cluster_low_k{k}"), getattr(row, f"cluster_high_k{k}")]
            if k not in carriers:
                assert math.isnan(effect) and all(map(math.isnan, bounds)), k
                continue
            assert same(effect, written(carriers[k]["designEffect"])), k
            assert bounds == carriers[k]["clusterInterval"], k
        for f in point["frames"]:
            n = f["frame"]
            assert same(getattr(row, f"design_effect_f{n}"), written(f["designEffect"]))
            assert [getattr(row, f"cluster_low_f{n}"),
                    getattr(row, f"cluster_high_f{n}")] == f["clusterInterval"]
    # Eb/N0 is Es/N0 less 10 log10 log2 M, at M = 4 3.01 dB.
    noisy = frame[frame.NoiseLevel > 0]
    assert np.allclose(noisy.es_n0_db - noisy.eb_n0_db, 3.01, atol=0.0051)
    long = variant_study.frame()
    assert set(long.noise) == {"gaussian"} and set(long.detector) == {"ideal"}
    assert np.array_equal(long.eb_n0_db, frame.eb_n0_db[long.point], equal_nan=True)


def test_the_step_frame_holds_the_jsons_chain(chain):
    steps = chain.frame(per="step", reference=True)
    whole = json.loads(chain.to_json())
    points = whole["points"]
    assert len(steps) == 5 * len(points) == 40
    assert list(steps.step.cat.categories) == ["textbook", "shape", "mean", "rounding", "spec"]
    models = {s["step"]: (s["noise"], s["detector"]) for s in whole["explain"]["steps"]}
    curves = whole["explain"]["curves"]
    for row in steps.itertuples():
        point = points[row.point]
        step = point["explain"]["steps"][list(models).index(row.step)]
        assert step["step"] == row.step
        assert (row.noise, row.detector) == models[row.step]
        assert (row.errors, row.decided) == (step["errors"], step["decided"])
        assert same(row.rate, written(step["rate"]))
        assert same(row.design_effect, written(step["designEffect"]))
        assert [row.cluster_low, row.cluster_high] == step["clusterInterval"]
        assert row.eb_n0_db == point["ebN0dB"]
        assert row.reference == point["explain"]["steps"][0]["reference"]  # the textbook's
        if row.step == "textbook":
            assert math.isnan(row.ratio) and math.isnan(row.loss_db)
        else:
            assert step["ratio"]["to"] == steps.step.cat.categories[
                list(steps.step.cat.categories).index(row.step) - 1]
            assert same(row.ratio, written(step["ratio"]["value"]))
            interval = step["ratio"]["interval"] or [None, None]
            assert same(row.ratio_low, written(interval[0]))
            assert same(row.ratio_high, written(interval[1]))
        curve = next(c for c in curves
                     if c["settings"]["PskOrder"] == point["settings"]["PskOrder"])
        assert same(row.es_n0_db_at_rate, written(curve["esN0dBAtRate"][row.step]))
        if row.step != "textbook":
            assert same(row.loss_db, written(curve["lossDb"][row.step]))
    # The last step, the modem's own model, is the point's own count.
    own = steps[steps.step == "spec"].reset_index(drop=True)
    points_frame = chain.frame(per="point")
    for name in ["errors", "decided", "unplaced", "rate", "low", "high", "design_effect",
                 "cluster_low", "cluster_high"]:
        assert np.array_equal(own[name], points_frame[name], equal_nan=True), name
    # The 2-PSK curve reaches the target rate at every step: each later
    # step's loss is in each of the curve's rows, one figure a step.
    curve = steps[steps.PskOrder == 2]
    assert curve.es_n0_db_at_rate.notna().all()
    losses = curve[curve.step != "textbook"].groupby("step", observed=True).loss_db
    assert (losses.count() == 4).all() and (losses.nunique() == 1).all()


def test_the_chains_plot_in_two_lines(chain):
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    f = chain.frame(per="step")
    ax = f[f.PskOrder == 8].pivot(index="es_n0_db", columns="step", values="ratio").plot(
        logy=True, marker="o")
    assert len(ax.get_lines()) == 5


def test_the_notebooks_table_and_repr_name_the_model(variant_study, chain):
    caption = variant_study._repr_html_().split("</caption>")[0]
    assert "noise gaussian, detector ideal" in caption
    assert ", noise gaussian, detector ideal, " in repr(variant_study)
    chain_caption = chain._repr_html_().split("</caption>")[0]
    assert "the chain textbook &gt; shape &gt; mean &gt; rounding &gt; spec" in chain_caption
    assert "the chain textbook > shape > mean > rounding > spec" in repr(chain)

"""The Dask example: its shards counted by real worker processes and merged
give veldran-stats' bytes for the same study, each shard on the worker's
share of the cores."""

import logging
import os
import re
import subprocess
import sys

import pytest

import veldran
from conftest import SOURCE, run_program, set_arguments

distributed = pytest.importorskip("distributed", reason="bash scripts/deps.sh test installs it")

EXAMPLE = SOURCE / "examples" / "python" / "dask_study.py"
STUDY = ["--runs", "5000", "--min-errors", "50", "--seed", "3"]


@pytest.fixture(scope="module")
def programs_bytes(tmp_path_factory):
    folder = tmp_path_factory.mktemp("dask")
    done = run_program("veldran-stats", *set_arguments(veldran.Settings()),
                       "--sweep", "NoiseLevel=10:90:10", "--sweep", "PskOrder=2,4,8", *STUDY,
                       "--json", folder / "study.json", cwd=folder)
    assert done.returncode == 0, done.stderr.decode()
    return (folder / "study.json").read_bytes()


def run_example(result, *arguments):
    return subprocess.run([sys.executable, str(EXAMPLE), str(result), *arguments, *STUDY],
                          capture_output=True, stdin=subprocess.DEVNULL, timeout=120, check=False)


def shard_threads(stderr: bytes):
    return [int(t) for t in re.findall(rb"shard \d+/\d+: (\d+) threads", stderr)]


# Debian's Dask starts its event loop as an older tornado did.
@pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")
def test_shards_on_a_cluster_merge_to_the_programs_bytes(tmp_path, programs_bytes):
    """The test's own cluster: a scheduler and two worker processes, each
    running one task at a time."""
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  host="127.0.0.1", dashboard_address=None,
                                  silence_logs=logging.ERROR) as cluster:
        done = run_example(tmp_path / "merged.json", "--scheduler", cluster.scheduler_address,
                           "--shards", "5")
    assert done.returncode == 0, done.stderr.decode()
    assert (tmp_path / "merged.json").read_bytes() == programs_bytes
    share = max(1, len(os.sched_getaffinity(0)) // 2)
    assert shard_threads(done.stderr) == [share] * 5


def test_the_example_starts_a_cluster_of_its_own(tmp_path, programs_bytes):
    done = run_example(tmp_path / "merged.json", "--workers", "3", "--shards", "4")
    assert done.returncode == 0, done.stderr.decode()
    assert (tmp_path / "merged.json").read_bytes() == programs_bytes
    assert shard_threads(done.stderr) == [max(1, len(os.sched_getaffinity(0)) // 3)] * 4

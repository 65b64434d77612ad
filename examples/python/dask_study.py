#!/usr/bin/python3
"""A study counted in shards on a Dask cluster, its parts merged: the very bytes
that veldran-stats writes for the same study on one machine.

    python3 examples/python/dask_study.py RESULT.json [--scheduler ADDRESS]
        [--workers N] [--shards N] [--runs N] [--min-errors N] [--seed N]

Counts the error rate over NoiseLevel 10 to 90 for PskOrder 2, 4 and 8 (the
sample settings otherwise), as

    veldran-stats --set ... --sweep NoiseLevel=10:90:10 --sweep PskOrder=2,4,8 \\
        --runs N --min-errors N --seed N --json RESULT.json

would. Each shard is one task: veldran.study(..., shard=(i, n)) on a worker,
with threads= set to the worker's share of its machine's cores, so that the
workers of one machine do not each start a thread per core. The task hands
back its part, plain JSON bytes; veldran.merge() adds the parts up here.
Without --scheduler it starts a LocalCluster of --workers processes on this
machine (Debian: python3-distributed).
"""

import argparse
import os
import sys
from collections import Counter
from pathlib import Path
from typing import Dict, Tuple
from urllib.parse import urlparse

SWEEP = {"NoiseLevel": range(10, 91, 10), "PskOrder": [2, 4, 8]}


def count_shard(index: int, count: int, slots: Dict[str, int], runs: int, min_errors: int,
                seed: int) -> Tuple[bytes, int]:
    """Counts shard `index` of `count` on a worker; `slots` holds the tasks
    that run at once on each machine of the cluster."""
    from distributed import get_worker

    import veldran

    host = urlparse(get_worker().address).hostname
    threads = max(1, len(os.sched_getaffinity(0)) // slots.get(host, 1))
    part = veldran.study(veldran.Settings(), sweep=SWEEP, runs=runs, min_errors=min_errors,
                         seed=seed, threads=threads, shard=(index, count))
    return part, threads


def task_slots(client) -> Dict[str, int]:
    """The tasks that run at once on each machine: every worker there runs as
    many as it has threads."""
    slots: Counter = Counter()
    for worker in client.scheduler_info()["workers"].values():
        slots[worker["host"]] += worker["nthreads"]
    return dict(slots)


def count_on(client, shards: int, runs: int, min_errors: int, seed: int):
    import veldran

    slots = task_slots(client)
    futures = client.map(count_shard, range(1, shards + 1), count=shards, slots=slots, runs=runs,
                         min_errors=min_errors, seed=seed, pure=False)
    results = client.gather(futures)
    for index, (_, threads) in enumerate(results, 1):
        print(f"shard {index}/{shards}: {threads} threads", file=sys.stderr)
    return veldran.merge(part for part, _ in results)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("result", type=Path, help="the merged study's JSON")
    parser.add_argument("--scheduler", help="a running cluster's scheduler, tcp://HOST:PORT")
    parser.add_argument("--workers", type=int, default=2,
                        help="the worker processes of the LocalCluster started otherwise")
    parser.add_argument("--shards", type=int, default=8)
    parser.add_argument("--runs", type=int, default=100_000)
    parser.add_argument("--min-errors", type=int, default=100)
    parser.add_argument("--seed", type=int, default=1)
    arguments = parser.parse_args()

    from contextlib import ExitStack

    from distributed import Client, LocalCluster

    with ExitStack() as stack:
        if arguments.scheduler:
            client = stack.enter_context(Client(arguments.scheduler))
        else:
            cluster = stack.enter_context(LocalCluster(
                n_workers=arguments.workers, threads_per_worker=1, processes=True,
                dashboard_address=None))
            client = stack.enter_context(Client(cluster))
        study = count_on(client, arguments.shards, arguments.runs, arguments.min_errors,
                         arguments.seed)
    arguments.result.write_text(study.to_json())
    print(f"{study.runs} runs in {arguments.shards} shards: {arguments.result}", file=sys.stderr)


# Dask starts its worker processes by importing this module again.
if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""The rate of veldran.runs() at the sample settings: the median of a few
calls of RUNS seeds each after one call to warm up, with every array, with
the marks alone or with every array written into arrays made before.

    PYTHONPATH=BUILD/python python_runs_rate.py MODE [--runs N] [--threads T]
                                                [--repetitions R]

MODE is "all", "errors" or "out". Prints one line: mode, runs, median
seconds, runs/s and the process's peak resident memory in MB."""
import argparse
import resource
import time

import numpy as np

import veldran


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("mode", choices=["all", "errors", "out"])
    parser.add_argument("--runs", type=int, default=100_000)
    parser.add_argument("--threads", type=int, default=5)
    parser.add_argument("--repetitions", type=int, default=5)
    arguments = parser.parse_args()
    settings = veldran.Settings()
    seeds = range(arguments.runs)
    asked = {"all": {}, "errors": {"values": ("errors",)}}.get(arguments.mode)
    if asked is None:
        every = veldran.runs(settings, range(1))
        names = [name for name in dir(every) if isinstance(getattr(every, name), np.ndarray)
                 and name != "seeds"]
        asked = {"out": {name: np.zeros((arguments.runs,) + getattr(every, name).shape[1:],
                                        getattr(every, name).dtype) for name in names}}
    seconds = []
    for repetition in range(arguments.repetitions + 1):
        start = time.perf_counter()
        many = veldran.runs(settings, seeds, threads=arguments.threads, **asked)
        if repetition > 0:
            seconds.append(time.perf_counter() - start)
        del many
    median = sorted(seconds)[len(seconds) // 2]
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    print(f"{arguments.mode} {arguments.runs} {median:.4f} s: {arguments.runs / median:.0f} "
          f"runs/s, peak {peak:.0f} MB")


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""The receiver's symbol error rate against Es/N0, for M = 2, 4 and 8, beside
the textbook rate of M-DPSK in Gaussian noise at the same Es/N0.

    python3 examples/python/error_rate.py [PICTURE.png] [--runs N]

Counts a study over NoiseLevel 5 to 99 for each PskOrder with veldran.study()
(every core; Ctrl-C stops it and plots what was counted), then draws the
rates with their 95 % intervals and the reference curves with matplotlib.
"""

import argparse
import sys

import matplotlib

matplotlib.use("Agg")  # draws into the file, no window needed
import matplotlib.pyplot as plt  # noqa: E402

import veldran  # noqa: E402

ORDERS = [2, 4, 8]
LEVELS = range(5, 100, 5)


def count(runs: int) -> veldran.Study:
    base = veldran.Settings(PhaseMode=1, Modulate=1, RandomSymbols=1, SoloHarmonic=0,
                            WindowStart=10)

    def progress(done: int) -> None:
        print(f"\r{done} runs", end="", file=sys.stderr, flush=True)

    try:
        study = veldran.study(base, sweep={"NoiseLevel": LEVELS, "PskOrder": ORDERS}, runs=runs,
                              min_errors=200, seed=1,
                              progress=progress if sys.stderr.isatty() else None)
    except KeyboardInterrupt as stopped:
        study = stopped.study
        print("\ninterrupted: plotting what was counted", file=sys.stderr)
    print(f"\r{study.runs} runs in {study.seconds:.1f} s on {study.threads} threads",
          file=sys.stderr)
    return study


def plot(study: veldran.Study, path: str) -> None:
    figure, axes = plt.subplots(figsize=(8, 5.5), dpi=100)
    for order, colour in zip(ORDERS, ["tab:blue", "tab:orange", "tab:green"]):
        points = [p for p in study.points
                  if p["settings"]["PskOrder"] == order and p["rate"]]
        es_n0_db = [veldran.model_es_n0_db(p["settings"]["NoiseLevel"]) for p in points]
        rates = [p["rate"] for p in points]
        below = [p["rate"] - p["interval"][0] for p in points]
        above = [p["interval"][1] - p["rate"] for p in points]
        axes.errorbar(es_n0_db, rates, yerr=[below, above], fmt="o", color=colour, ms=4,
                      capsize=2, label=f"M = {order}, measured")
        levels = range(4, 100)
        axes.plot([veldran.model_es_n0_db(level) for level in levels],
                  [veldran.dpsk_symbol_error_rate(order, veldran.model_es_n0(level))
                   for level in levels], color=colour, lw=1, label=f"M = {order}, M-DPSK reference")
    axes.set_yscale("log")
    axes.set_ylim(1e-6, 1)
    axes.set_xlabel("Es/N0 of a receiver bin (dB)")
    axes.set_ylabel("symbol error rate")
    axes.set_title("veldran: error rate against Es/N0, NoiseLevel 5 to 99")
    axes.grid(True, which="both", lw=0.3)
    axes.legend(fontsize="small")
    figure.tight_layout()
    figure.savefig(path)
    print(f"wrote {path}", file=sys.stderr)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("picture", nargs="?", default="error_rate.png", help="the PNG to write")
    parser.add_argument("--runs", type=int, default=10**6, help="the most runs a point takes")
    arguments = parser.parse_args()
    plot(count(arguments.runs), arguments.picture)


if __name__ == "__main__":
    main()

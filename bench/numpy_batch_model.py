#!/usr/bin/python3
"""A NumPy batch model of the veldran modem, the script a user might write:
whole batches of runs at once, NumPy's own generator, sin and cos. A
comparison tool for speed only: its runs are not veldran's runs (other
draws, other last bits), its error rate agrees within the statistics.

Prints one line: runs, seconds, runs/s, error marks, decisions."""
import argparse
import time

import numpy as np

TWO_PI = 2.0 * np.pi


def count(rng, runs, phase_mode, psk, noise_level, window_start, solo):
    k = 7 + 2 * np.arange(12)
    sending = np.ones(12, bool) if solo == 0 else (k == solo)
    step = TWO_PI / 84.0
    n = np.arange(1, 4 * 70 + 1)
    clock = np.mod(n * step - step, TWO_PI)  # the sample angle, frame after frame
    first = max(window_start, 1)
    last = min(window_start + 41, 70)
    window = np.arange(first, last + 1)
    theta = np.mod(np.outer(window, k) * step, TWO_PI)  # (42, 12)
    cos_theta, sin_theta = np.cos(theta), np.sin(theta)
    leftover = np.mod((1.0 - 70.0 / 84.0) * TWO_PI * k, TWO_PI)

    if phase_mode == 3:
        phase = rng.integers(0, 10, (runs, 12)) * (TWO_PI / 10.0)
    else:
        start, inc = {0: (0.0, 0.0), 1: (-np.pi / 2, np.pi / 2), 2: (-np.pi, np.pi)}[phase_mode]
        phase = np.broadcast_to(np.mod(start + inc * np.arange(1, 13), TWO_PI), (runs, 12)).copy()
    noise_of_draw = (np.mod(np.arange(10) - 5, 65536) / 5.0 * 1e-5) * noise_level
    turn = np.exp(-1j * np.arange(psk) * (TWO_PI / psk))
    errors = decisions = 0
    previous = None
    for f in range(4):
        symbols = rng.integers(0, 31, (runs, 12), dtype=np.int16) % psk
        sent = symbols * (TWO_PI / psk)
        phase = phase + sent
        phase -= TWO_PI * (phase > TWO_PI)
        t = clock[f * 70 + window - 1]  # the window's clock angles (42,)
        kt = np.outer(k, t)  # (12, 42)
        cos_p, sin_p = np.cos(phase) * sending, np.sin(phase) * sending
        samples = cos_p @ np.cos(kt) + sin_p @ np.sin(kt)
        if noise_level:
            r = rng.integers(0, 10, (runs, window.size), dtype=np.int16)  # the window's draws
            samples += noise_of_draw[r]
        samples /= 84.0
        c, s = samples @ cos_theta, samples @ sin_theta
        cos_c, sin_c = np.cos(f * leftover), np.sin(f * leftover)
        z = 100.0 * ((cos_c * c + sin_c * s) + 1j * (cos_c * s - sin_c * c))
        if previous is not None:
            w = z * np.conj(previous)
            x = 2 * np.trunc(np.trunc(w.real + np.copysign(0.5, w.real)) / 50)
            y = 2 * np.trunc(np.trunc(w.imag + np.copysign(0.5, w.imag)) / 50)
            aligned = (x + 1j * y) * turn[symbols]
            magnitude = np.abs(aligned)
            placed = (magnitude > 0) & sending
            cosine = np.divide(aligned.real, magnitude, out=np.zeros_like(magnitude), where=placed)
            wrong = (aligned.real < 0) if psk == 2 else (cosine < {4: 0.707, 8: 0.925}[psk])
            errors += int(np.count_nonzero(wrong & placed))
            decisions += int(np.count_nonzero(placed))
        previous = z
    return errors, decisions


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=200000)
    parser.add_argument("--batch", type=int, default=20000)
    parser.add_argument("--phase-mode", type=int, default=1)
    parser.add_argument("--psk", type=int, default=4)
    parser.add_argument("--noise", type=int, default=20)
    parser.add_argument("--window-start", type=int, default=10)
    parser.add_argument("--solo", type=int, default=0)
    a = parser.parse_args()
    rng = np.random.default_rng(1)
    errors = decisions = done = 0
    begin = time.perf_counter()
    while done < a.runs:
        batch = min(a.batch, a.runs - done)
        e, d = count(rng, batch, a.phase_mode, a.psk, a.noise, a.window_start, a.solo)
        errors, decisions, done = errors + e, decisions + d, done + batch
    seconds = time.perf_counter() - begin
    print(f"{done} runs in {seconds:.2f} s: {done / seconds:.0f} runs/s, "
          f"{errors} error marks in {decisions} decisions")


if __name__ == "__main__":
    main()

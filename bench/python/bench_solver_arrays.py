#!/usr/bin/env python3
"""The cost of the solver arrays and what the Hilbert order gives.

    PYTHONPATH=BUILD/python python3 bench/python/bench_solver_arrays.py \
        --program BUILD/program/kestrom [--baseline OTHER_KESTROM] [--repeat 2] MESH...

For the bundled models and each MESH: the mean index gap between basis
functions on one triangle (over every pair of distinct global numbers on a
triangle, all regions together) in the edge-table order and along the
Hilbert curve (not with --no-gaps; bench/python/gap_study.py gives more
figures of the gaps). For each MESH, the program without the picture, the fastest
of --repeat runs each: as it is (and the baseline program, when given),
with --order hilbert, and with --order hilbert --solver-arrays; seconds,
peak resident set per million triangles and the stages of summary.json.
Meshes above 2 million triangles belong under the machine's big-run lock.
"""

import argparse
import glob
import json
import os
import shutil
import subprocess
import tempfile
import time
import warnings

import numpy as np

import kestrom

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def mean_gap(result):
    """Mean |g - h| over the pairs of distinct global numbers on one triangle."""
    incidence = result.incidence().values()
    triangle = np.concatenate([np.repeat(np.arange(len(i.offsets) - 1), np.diff(i.offsets))
                               for i in incidence])
    number = np.concatenate([i.numbers for i in incidence]).astype(np.int64)
    key = np.unique(triangle * (1 << 32) + number)
    triangle, number = key >> 32, key & ((1 << 32) - 1)
    starts = np.searchsorted(triangle, np.arange(triangle.max() + 2))
    counts = np.diff(starts)
    total, pairs = 0.0, 0
    for k in range(2, counts.max() + 1):
        chosen = np.nonzero(counts == k)[0]
        if len(chosen):
            block = number[starts[chosen][:, None] + np.arange(k)]
            total += np.abs(block[:, :, None] - block[:, None, :]).sum() / 2
            pairs += len(chosen) * k * (k - 1) // 2
    return total / pairs


def gaps(path):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        table = mean_gap(kestrom.prepare(path).enumerate())
        hilbert = mean_gap(kestrom.prepare(path, order="hilbert").enumerate())
    return table, hilbert


def run(command):
    """Seconds and peak resident set (bytes) of one run."""
    start = time.perf_counter()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    if status != 0:
        raise SystemExit(f"failed: {' '.join(command)}")
    return seconds, usage.ru_maxrss * 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--baseline")
    parser.add_argument("--repeat", type=int, default=2)
    parser.add_argument("--no-gaps", action="store_true", help="only the program's runs")
    parser.add_argument("meshes", nargs="*")
    args = parser.parse_args()

    models = sorted(glob.glob(os.path.join(ROOT, "examples", "models", "*.msh")))
    if not args.no_gaps:
        print("| model | triangles | mean gap, table order | mean gap, Hilbert | ratio |")
        print("|---|---|---|---|---|")
    for path in [] if args.no_gaps else models + args.meshes:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            triangles = kestrom.prepare(path).triangles.shape[0]
        table, hilbert = gaps(path)
        print(f"| {os.path.basename(path)} | {triangles:,} | {table:,.1f} | {hilbert:,.1f} | "
              f"{table / hilbert:.1f} |")

    configs = [("as it is", [args.program], []), ("--order hilbert", [args.program], ["--order", "hilbert"]),
               ("--order hilbert --solver-arrays", [args.program],
                ["--order", "hilbert", "--solver-arrays"])]
    if args.baseline:
        configs.insert(0, ("baseline", [args.baseline], []))
    for path in args.meshes:
        print(f"\n{os.path.basename(path)}\n")
        print("| run | seconds | MB per million triangles | stages (s) |")
        print("|---|---|---|---|")
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            triangles = kestrom.prepare(path).triangles.shape[0]
        for name, program, options in configs:
            best = None
            for _ in range(args.repeat):
                out = tempfile.mkdtemp(prefix="kestrom-bench-")
                shutil.rmtree(out)
                seconds, peak = run(program + [path, "-o", out, "--no-view", "--quiet", *options])
                with open(os.path.join(out, "summary.json"), encoding="utf-8") as f:
                    stages = json.load(f)["timings"]
                shutil.rmtree(out)
                if best is None or seconds < best[0]:
                    best = (seconds, peak, stages)
            seconds, peak, stages = best
            shown = ", ".join(f"{k} {v:.2f}" for k, v in stages.items() if v >= 0.005)
            print(f"| {name} | {seconds:.2f} | {peak / 1e6 / (triangles / 1e6):.0f} | {shown} |")


if __name__ == "__main__":
    main()

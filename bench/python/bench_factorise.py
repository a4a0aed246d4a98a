#!/usr/bin/env python3
"""The example solver's factorisation at N unknowns, on each BLAS given.

    bench/python/bench_factorise.py [N] [--blas NAME=LIBRARY_FOLDER]...

A random complex symmetric N x N matrix, strongly diagonal so that it is well
conditioned, is solved the way scatter.py solves Z: scipy.linalg.solve with
assume_a="sym", overwrite_a=True on the transpose of a C-ordered array, which
is the same matrix in column order. Each BLAS runs in a child process with
its folder first on LD_LIBRARY_PATH ("default": the system's choice). Prints
per BLAS the seconds, the library threadpoolctl finds, its threads, the peak
memory over the matrix's bytes, and the ratio of each time to the first.
"""

import json
import os
import resource
import subprocess
import sys
import time


def child(n):
    import numpy as np
    import scipy.linalg
    from threadpoolctl import threadpool_info
    rng = np.random.default_rng(1)
    Z = np.empty((n, n), complex)
    step = 512
    for i in range(0, n, step):  # filled in row blocks, never a second N x N
        Z[i:i + step] = rng.standard_normal((min(step, n - i), n)) + 1j * rng.standard_normal(
            (min(step, n - i), n))
    for i in range(0, n, step):
        for j in range(i, n, step):
            mean = 0.5 * (Z[i:i + step, j:j + step] + Z[j:j + step, i:i + step].T)
            Z[i:i + step, j:j + step] = mean
            Z[j:j + step, i:i + step] = mean.T
    Z[np.diag_indices(n)] += 4 * np.sqrt(n)
    b = np.ones(n, complex)
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
    start = time.perf_counter()
    x = scipy.linalg.solve(Z.T, b, assume_a="sym", overwrite_a=True, check_finite=False)
    seconds = time.perf_counter() - start
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
    blas = [i for i in threadpool_info() if i.get("user_api") == "blas"]
    info = blas[0] if blas else {}
    print(json.dumps({"seconds": seconds, "library": os.path.basename(info.get("filepath", "?")),
                      "threads": info.get("num_threads"), "peak_bytes": peak,
                      "before_solve_bytes": before, "matrix_bytes": 16 * n * n,
                      "finite": bool(np.isfinite(x).all())}))


def main(argv):
    if argv[:1] == ["--child"]:
        child(int(argv[1]))
        return 0
    n = int(argv[0]) if argv and not argv[0].startswith("--") else 6000
    choices = [("default", None)]
    for i, a in enumerate(argv):
        if a == "--blas":
            name, folder = argv[i + 1].split("=", 1)
            choices.append((name, folder))
    first = None
    for name, folder in choices:
        env = dict(os.environ)
        if folder:
            env["LD_LIBRARY_PATH"] = folder + ":" + env.get("LD_LIBRARY_PATH", "")
        r = subprocess.run([sys.executable, __file__, "--child", str(n)], env=env,
                           capture_output=True, text=True, check=True)
        found = json.loads(r.stdout)
        first = first or found["seconds"]
        library = found["library"] if found["library"] != "?" else "(a BLAS threadpoolctl does not see)"
        print(f"{name:>10}: N = {n}, {found['seconds']:7.2f} s ({found['seconds'] / first:5.2f}x), "
              f"{library} with {found['threads']} threads, peak "
              f"{found['peak_bytes'] / 1e9:.2f} GB = {found['peak_bytes'] / found['matrix_bytes']:.2f}x "
              f"the matrix ({found['matrix_bytes'] / 1e9:.2f} GB)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

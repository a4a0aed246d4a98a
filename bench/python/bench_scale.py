#!/usr/bin/python3
"""The kestrom program and the Python path on meshes of millions of triangles.

    bench_scale.py --build DIR --meshes DIR [--n 301 477 674 953] [--repeat K]
                   [--json FILE] [--plot FILE]

The meshes are bench/program/two_boxes.geo at n squares per box edge (22 n^2
triangles: two dielectric boxes sharing a face, a metal face, junction edges
along the rim of the shared face), saved by Gmsh as binary MSH 4.1 into the
meshes folder, where they are kept for the next run (never commit them).
For each mesh, the fastest of K runs of:

- the kestrom program, `-o DIR --quiet`, with the picture and with --no-view;
- in a fresh interpreter, `model = kestrom.prepare(mesh)`, then
  `result = model.enumerate()`, then `result.basis`, each timed.

Peak memory: for the program, the largest resident set of its processes
(wait4's ru_maxrss, as /usr/bin/time reports it); for Python, the larger of
the interpreter's own peak (VmHWM) and the program that prepare runs; for
both, also the peak of the memory of the whole process tree together (the
sum of the processes' proportional set sizes, sampled every 100 ms). A run
is stopped when the machine's available memory falls below 3 GiB. Every Python run's basis is compared with the
program's basis.npy (SHA-256 of the rows, taken after the timings and the
peak); a difference stops the benchmark.

A mesh is skipped, and said so, when the machine's available memory is below
what its runs are expected to need (700 MB per million triangles and 2 GB).
"""

import argparse
import hashlib
import json
import os
import subprocess
import sys
import tempfile
import signal
import threading
import time

import numpy as np

MEMORY_FLOOR = 3 * 2**30  # a run is stopped when the machine has less available
HERE = os.path.dirname(os.path.abspath(__file__))
GEO = os.path.join(HERE, "..", "program", "two_boxes.geo")

PYTHON_RUN = r"""
import hashlib, json, resource, sys, time
import numpy as np
import kestrom
def hwm():
    for line in open("/proc/self/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1]) * 1024
t0 = time.perf_counter()
model = kestrom.prepare(sys.argv[1])
t1 = time.perf_counter()
result = model.enumerate()
t2 = time.perf_counter()
basis = result.basis
t3 = time.perf_counter()
peak = hwm()
program = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024
digest = hashlib.sha256(np.ascontiguousarray(basis).data).hexdigest()
print(json.dumps({"prepare": t1 - t0, "enumerate": t2 - t1, "basis": t3 - t2,
                  "interpreter_peak": peak, "prepare_program_peak": program,
                  "rows": int(basis.shape[0]), "digest": digest}))
"""


def available_bytes():
    for line in open("/proc/meminfo"):
        if line.startswith("MemAvailable:"):
            return int(line.split()[1]) * 1024
    return 0


def tree_pss(root):
    """Memory of root and its descendants together, in bytes: the sum of
    their proportional set sizes, which count a page that forked processes
    share once in all."""
    total, stack = 0, [root]
    while stack:
        pid = stack.pop()
        try:
            for line in open(f"/proc/{pid}/smaps_rollup"):
                if line.startswith("Pss:"):
                    total += int(line.split()[1]) * 1024
                    break
            for task in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{task}/children") as f:
                    stack.extend(int(c) for c in f.read().split())
        except (OSError, ValueError):
            pass
    return total


def run(command, env=None, stdout=subprocess.DEVNULL):
    """Runs command; returns seconds, ru_maxrss bytes, tree peak bytes, stdout."""
    t0 = time.perf_counter()
    child = subprocess.Popen(command, env=env, stdout=stdout, stderr=subprocess.PIPE,
                             start_new_session=True)
    peak = [0]
    done, stopped = threading.Event(), threading.Event()

    def sample():
        while not done.is_set():
            peak[0] = max(peak[0], tree_pss(child.pid))
            if available_bytes() < MEMORY_FLOOR:
                # The machine is shared: a run that would take the last of
                # its memory is stopped, not finished.
                os.killpg(child.pid, signal.SIGKILL)
                stopped.set()
            done.wait(0.1)

    sampler = threading.Thread(target=sample)
    sampler.start()
    out = child.stdout.read() if child.stdout else b""
    err = child.stderr.read()
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - t0
    child.returncode = os.waitstatus_to_exitcode(status)
    done.set()
    sampler.join()
    if stopped.is_set():
        raise MemoryError(f"{command[0]} stopped: the machine's available memory fell below "
                          f"{MEMORY_FLOOR / 2**30:.0f} GiB")
    if child.returncode != 0:
        raise RuntimeError(f"{command[0]} failed ({child.returncode}): {err.decode()[-2000:]}")
    return seconds, usage.ru_maxrss * 1024, peak[0], out


def npy_digest(path):
    """SHA-256 of a .npy file's data, read a piece at a time."""
    with open(path, "rb") as f:
        if np.lib.format.read_magic(f) != (1, 0):
            raise ValueError(f"{path}: expected a .npy file of version 1.0, as the program writes")
        np.lib.format.read_array_header_1_0(f)
        h = hashlib.sha256()
        while piece := f.read(1 << 24):
            h.update(piece)
    return h.hexdigest()


def mesh_of(n, folder):
    path = os.path.join(folder, f"two_boxes-{n}.msh")
    if not os.path.exists(path):
        partial = path + ".part.msh"
        subprocess.run(["gmsh", "-2", GEO, "-setnumber", "n", str(n), "-format", "msh41", "-bin",
                        "-o", partial, "-v", "1"], check=True)
        os.replace(partial, path)
    return path


def measure(n, args, scratch):
    triangles = 22 * n * n
    needed = 2 * 2**30 + 700e6 * triangles / 1e6
    if available_bytes() < needed:
        print(f"n = {n}: skipped, {available_bytes() / 2**30:.1f} GiB available and "
              f"{needed / 2**30:.1f} GiB wanted", file=sys.stderr)
        return None
    mesh = mesh_of(n, args.meshes)
    program = os.path.join(args.build, "python", "kestrom", "_bin", "kestrom")
    figures = {"n": n, "triangles": triangles}
    out_dir = os.path.join(scratch, "out")
    for name, extra in (("program", []), ("program_no_view", ["--no-view"])):
        best = None
        for _ in range(args.repeat):
            seconds, maxrss, tree, _ = run([program, mesh, "-o", out_dir, "--quiet", *extra])
            if best is None or seconds < best[0]:
                with open(os.path.join(out_dir, "summary.json")) as f:
                    best = (seconds, maxrss, tree, json.load(f)["timings"])
        figures[name] = {"seconds": best[0], "peak": best[1], "tree_peak": best[2],
                         "stages": best[3]}
    program_digest = npy_digest(os.path.join(out_dir, "basis.npy"))
    env = dict(os.environ, PYTHONPATH=os.path.join(args.build, "python"))
    best = None
    for _ in range(args.repeat):
        _, maxrss, tree, out = run([sys.executable, "-c", PYTHON_RUN, mesh],
                                   env=env, stdout=subprocess.PIPE)
        r = json.loads(out)
        r["same_as_program"] = r.pop("digest") == program_digest
        if not r["same_as_program"]:
            raise RuntimeError(f"n = {n}: the Python basis differs from the program's basis.npy")
        r["total"] = r["prepare"] + r["enumerate"] + r["basis"]
        r["peak"] = max(r["interpreter_peak"], r["prepare_program_peak"])
        r["tree_peak"] = tree
        if best is None or r["total"] < best["total"]:
            best = r
    figures["python"] = best
    with open(os.path.join(out_dir, "summary.json")) as f:
        figures["edges"] = json.load(f)["edges"]
    return figures


def table(results):
    lines = ["| triangles | program s | program --no-view s | prepare s | enumerate s | basis s "
             "| Python total s | Python / --no-view | program MB/M tri | Python MB/M tri "
             "| program tree MB/M | Python tree MB/M |",
             "|---|---|---|---|---|---|---|---|---|---|---|---|"]
    for r in results:
        m = r["triangles"] / 1e6
        p = r["python"]
        lines.append(
            f"| {r['triangles']:,} | {r['program']['seconds']:.2f} "
            f"| {r['program_no_view']['seconds']:.2f} | {p['prepare']:.2f} | {p['enumerate']:.2f} "
            f"| {p['basis']:.3f} | {p['total']:.2f} "
            f"| {p['total'] / r['program_no_view']['seconds']:.2f} "
            f"| {r['program_no_view']['peak'] / 1e6 / m:.0f} ({r['program']['peak'] / 1e6 / m:.0f} "
            f"with the picture) | {p['peak'] / 1e6 / m:.0f} "
            f"| {r['program_no_view']['tree_peak'] / 1e6 / m:.0f} | {p['tree_peak'] / 1e6 / m:.0f} |")
    return "\n".join(lines)


def plot(results, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    x = [r["triangles"] / 1e6 for r in results]
    fig, (left, middle, right) = plt.subplots(1, 3, figsize=(15, 4.4))
    series = [("program, with the picture", lambda r: r["program"]["seconds"], "-o"),
              ("program, --no-view", lambda r: r["program_no_view"]["seconds"], "-s"),
              ("prepare + enumerate + basis", lambda r: r["python"]["total"], "-D"),
              ("prepare", lambda r: r["python"]["prepare"], "--^"),
              ("enumerate", lambda r: r["python"]["enumerate"], "--v"),
              ("basis", lambda r: r["python"]["basis"], "--x")]
    for label, get, style in series:
        left.plot(x, [get(r) for r in results], style, label=label)
        middle.plot(x, [get(r) / m for r, m in zip(results, x)], style, label=label)
    left.set_xlabel("million triangles")
    left.set_ylabel("seconds")
    left.set_title("Time")
    left.grid(True, alpha=0.3)
    left.legend(fontsize=8)
    middle.set_xlabel("million triangles")
    middle.set_ylabel("seconds per million triangles")
    middle.set_title("Time per million triangles")
    middle.set_ylim(bottom=0)
    middle.grid(True, alpha=0.3)
    memory = [("program, with the picture", lambda r: r["program"]["peak"], "-o"),
              ("program, --no-view", lambda r: r["program_no_view"]["peak"], "-s"),
              ("Python (prepare + enumerate + basis)", lambda r: r["python"]["peak"], "-D")]
    for label, get, style in memory:
        right.plot(x, [get(r) / 1e9 for r in results], style, label=label)
    limits = [(450, "450 MB per million triangles"), (600, "600 MB per million triangles")]
    top = max(x)
    for per_million, label in limits:
        right.plot([0, top], [0, per_million * top / 1e3], ":", color="grey")
        right.annotate(label, (0.6 * top, 0.6 * per_million * top / 1e3), fontsize=7,
                       ha="right", va="bottom", color="grey", rotation=0)
    right.set_xlabel("million triangles")
    right.set_ylabel("peak resident GB (largest process)")
    right.set_title("Peak memory")
    right.grid(True, alpha=0.3)
    right.legend(fontsize=8)
    fig.suptitle("Two boxes sharing a face, binary MSH 4.1 (fastest of the runs)")
    fig.tight_layout()
    fig.savefig(path, dpi=110)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="a Release build with the Python module")
    parser.add_argument("--meshes", required=True, help="where the meshes are made and kept")
    parser.add_argument("--n", type=int, nargs="+", default=[301, 477, 674, 953])
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--json", help="results file, read again with --plot-only")
    parser.add_argument("--plot", help="PNG of time and memory against triangles")
    parser.add_argument("--plot-only", action="store_true", help="plot the --json file's results")
    args = parser.parse_args()
    if args.plot_only:
        with open(args.json) as f:
            results = json.load(f)
    else:
        os.makedirs(args.meshes, exist_ok=True)
        results = []
        with tempfile.TemporaryDirectory(prefix="kestrom-scale-") as scratch:
            for n in args.n:
                r = measure(n, args, scratch)
                if r is not None:
                    results.append(r)
                    print(json.dumps(r), file=sys.stderr, flush=True)
        if args.json:
            with open(args.json, "w") as f:
                json.dump(results, f, indent=1)
    print(table(results))
    if args.plot:
        plot(results, args.plot)


if __name__ == "__main__":
    main()

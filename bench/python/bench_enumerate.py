#!/usr/bin/python3
"""kestrom.enumerate against the C++ passes over the same arrays, in one run.

    bench_enumerate.py --build DIR [--edges N] [--repeat K] [--instructions N]
                       [--prepare-triangles N]

The mesh is the one bench/bench_protocol.cpp builds (two triangles for every
three edges, 80% interfaces and 20% metal faces between eight regions, 3% of
edges junctions of 3 to 6 triangles, 15 columns). For C order and Fortran
order it prints the fastest of K runs of the C++ passes and of
kestrom.enumerate with its checks, and their ratios. The C++ passes are the
reference driver twice: over the shared library through the public header's
protocol (what a C++ caller writes), and over kestrom_core's whole passes
(the very loop the module runs, so the second ratio is the module's own
overhead); both size the lists from the counts without clearing them and,
in Fortran order, gather the triangles from six columns on every run. Peak memory is measured
in a fresh process per layout, as the rise of the peak resident size over
what the inputs already take. With --instructions N, it counts the
instructions of one run of each on an N-edge mesh under valgrind (cachegrind:
a process that runs twice minus one that runs once). With
--prepare-triangles, it also times kestrom.prepare against the kestrom program
writing the same arrays.

Both sides run under the same malloc settings, which keep freed list memory
in the process: otherwise the C++ driver's allocator hands the lists back to
the system after every run and pays the page faults again, while the
interpreter's heap happens to keep them, and the ratio would measure that.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

import numpy as np

REGIONS, MAX_N, COLUMNS = 8, 6, 15


def bench_mesh(edges, junction_percent=3, seed=12345):
    rng = np.random.default_rng(seed)
    tri_count = max(8, edges * 2 // 3)
    t = np.arange(tri_count)
    r = 1 + (t // 4096) % (REGIONS - 1)
    interface = rng.integers(0, 100, tri_count) < 80
    tris = np.empty((tri_count, 6), dtype=np.int32)
    tris[:, 0] = np.where(interface, 1, 2)
    tris[:, 1], tris[:, 2] = r, r + 1
    tris[:, 3] = np.where(interface, 1, 0)
    tris[:, 4] = tris[:, 5] = 1
    e = np.arange(1, edges + 1, dtype=np.int64)
    n = np.where(rng.integers(0, 100, edges) < junction_percent,
                 rng.integers(3, MAX_N + 1, edges), 2)
    table = np.zeros((edges, COLUMNS), dtype=np.int32)
    table[:, 0], table[:, 1], table[:, 2] = n, e, e + 1
    first = (e - 1) * tri_count // edges
    for k in range(1, MAX_N + 1):
        has = n >= k
        tri = 1 + (first + k - 1) % tri_count
        table[:, 2 * k + 1] = np.where(has, tri, 0)
        table[:, 2 * k + 2] = np.where(has, tri + 7, 0)
    return tris, table


def best_of(k, run):
    best = float("inf")
    for _ in range(k):
        t0 = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - t0)
    return best


MALLOC_TUNABLES = "glibc.malloc.trim_threshold=17179869184:glibc.malloc.mmap_threshold=33554432"


def instructions(command):
    """Instructions that valgrind counts for a whole process."""
    run = subprocess.run(["valgrind", "--tool=cachegrind", "--cache-sim=no",
                          "--cachegrind-out-file=/dev/null", *command],
                         check=True, capture_output=True, text=True)
    for line in run.stderr.splitlines():
        if "I   refs:" in line or "I refs:" in line:
            return int(line.split(":")[1].replace(",", ""))
    raise RuntimeError("no instruction count from valgrind")


def instruction_counts(build, edges, scratch):
    """Instructions of one run of each side: two runs minus one."""
    tris, table = bench_mesh(edges)
    paths = os.path.join(scratch, "ti.npy"), os.path.join(scratch, "ei.npy")
    np.save(paths[0], tris)
    np.save(paths[1], table)
    regions = [str(r) for r in range(REGIONS + 1)]
    counts = {}
    for name in ("kestrom_reference_passes", "kestrom_core_passes"):
        driver = os.path.join(build, "python", name)
        once, twice = (instructions([driver, *paths, os.devnull, "--repeat", str(k), *regions])
                       for k in (1, 2))
        counts[name] = twice - once
    code = ("import sys, numpy as np, kestrom\n"
            "t, e = np.load(sys.argv[1]), np.load(sys.argv[2])\n"
            "for _ in range(int(sys.argv[3])): kestrom.enumerate(t, e)\n")
    once, twice = (instructions([sys.executable, "-c", code, *paths, str(k)]) for k in (1, 2))
    counts["kestrom.enumerate"] = twice - once
    return counts


def peak_rise(tris_path, edges_path, fortran):
    """Peak resident bytes above the loaded inputs during one enumerate, and
    the bytes of the output lists, measured in a fresh interpreter."""
    code = f"""
import json, numpy as np, kestrom
tris, edges = np.load({tris_path!r}), np.load({edges_path!r})
if {fortran}:
    tris, edges = np.asfortranarray(tris), np.asfortranarray(edges)
tris.sum(); edges.sum()
def status(key):
    for line in open("/proc/self/status"):
        if line.startswith(key):
            return int(line.split()[1]) * 1024
with open("/proc/self/clear_refs", "w") as f:
    f.write("5")
before = status("VmRSS:")
result = kestrom.enumerate(tris, edges)
peak = status("VmHWM:")
lists = sum(a.nbytes for pair in result.lists.values() for a in pair)
print(json.dumps({{"rise": peak - before, "lists": lists, "triangles": int(tris.shape[0])}}))
"""
    out = subprocess.run([sys.executable, "-c", code], check=True, capture_output=True, text=True)
    return json.loads(out.stdout)


def driver_time(driver, tris_path, edges_path, repeat, fortran):
    command = [driver, tris_path, edges_path, os.devnull, "--repeat", str(repeat)]
    command += ["--fortran"] if fortran else []
    command += [str(r) for r in range(REGIONS + 1)]
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    return float(out.split()[-1]) * 1e-9


def bench_prepare(triangles, scratch):
    """prepare (child process, arrays written and read back) against the
    program's own run writing the same arrays, on a meshed sphere."""
    import kestrom
    from kestrom import _model
    # A sphere of about `triangles` triangles: area 4 pi r^2, triangle area
    # about sqrt(3)/4 h^2.
    h = float(np.sqrt(4 * np.pi / (triangles * np.sqrt(3) / 4)))
    geo = os.path.join(scratch, "sphere.geo")
    with open(geo, "w") as f:
        f.write('SetFactory("OpenCASCADE");\nSphere(1) = {0, 0, 0, 1};\n'
                'Physical Volume("ball", 1) = {1};\nPhysical Surface("skin", 2) = {1};\n'
                f"Mesh.MeshSizeMin = {h};\nMesh.MeshSizeMax = {h};\n")
    msh = os.path.join(scratch, "sphere.msh")
    subprocess.run(["gmsh", "-2", geo, "-o", msh, "-format", "msh41"], check=True,
                   capture_output=True)
    program = _model._program()
    out_dir = os.path.join(scratch, "program")
    t0 = time.perf_counter()
    subprocess.run([program, msh, "-o", out_dir, "--prepare-only", "--quiet"], check=True)
    program_time = time.perf_counter() - t0
    t0 = time.perf_counter()
    model = kestrom.prepare(msh)
    prepare_time = time.perf_counter() - t0
    return model.triangles.shape[0], program_time, prepare_time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the CMake build folder")
    parser.add_argument("--edges", type=int, default=3_000_000)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--instructions", type=int, default=0)
    parser.add_argument("--prepare-triangles", type=int, default=0)
    args = parser.parse_args()
    if os.environ.get("GLIBC_TUNABLES") != MALLOC_TUNABLES:
        os.execve(sys.executable, [sys.executable, *sys.argv],
                  dict(os.environ, GLIBC_TUNABLES=MALLOC_TUNABLES))
    import kestrom

    tris, table = bench_mesh(args.edges)
    with tempfile.TemporaryDirectory() as scratch:
        paths = os.path.join(scratch, "t.npy"), os.path.join(scratch, "e.npy")
        np.save(paths[0], tris)
        np.save(paths[1], table)
        print(f"mesh: {table.shape[0]} edges, {tris.shape[0]} triangles, {COLUMNS} columns")
        drivers = [os.path.join(args.build, "python", name)
                   for name in ("kestrom_reference_passes", "kestrom_core_passes")]
        print("| layout | C++, shared library ms | C++, kestrom_core ms | kestrom.enumerate ms "
              "| ratio to shared library | ratio to kestrom_core | peak rise MB | lists MB "
              "| gathered MB | rise / (lists + gathered) |")
        print("|---|---|---|---|---|---|---|---|---|---|")
        for name, fortran in (("C order", False), ("Fortran order", True)):
            t, e = (np.asfortranarray(tris), np.asfortranarray(table)) if fortran else (tris, table)
            shared, core = (driver_time(d, *paths, args.repeat, fortran) for d in drivers)
            py = best_of(args.repeat, lambda: kestrom.enumerate(t, e))
            mem = peak_rise(*paths, fortran)
            gathered = 24 * mem["triangles"] if fortran else 0
            print(f"| {name} | {shared * 1e3:.1f} | {core * 1e3:.1f} | {py * 1e3:.1f} "
                  f"| {py / shared:.3f} | {py / core:.3f} "
                  f"| {mem['rise'] / 1e6:.1f} | {mem['lists'] / 1e6:.1f} | {gathered / 1e6:.1f} "
                  f"| {mem['rise'] / (mem['lists'] + gathered):.3f} |")
        if args.instructions:
            counts = instruction_counts(args.build, args.instructions, scratch)
            base = counts["kestrom_core_passes"]
            print(f"\ninstructions per run on {args.instructions} edges, C order: " + ", ".join(
                f"{name} {count / args.instructions:.1f}/edge ({count / base:.3f})"
                for name, count in counts.items()))
        if args.prepare_triangles:
            count, program_time, prepare_time = bench_prepare(args.prepare_triangles, scratch)
            print(f"\nprepare on {count} triangles: the program alone {program_time:.2f} s, "
                  f"kestrom.prepare {prepare_time:.2f} s, "
                  f"child process and copies {prepare_time - program_time:+.2f} s")


if __name__ == "__main__":
    main()

"""Times kestrom-mpi on one mesh over several rank counts, and reads each
rank's time and peak memory from the run's summary.json.

    python3 mpi/bench/bench_ranks.py --program build/mpi/kestrom-mpi \\
        --mesh two_boxes.msh --ranks 1 2 4 8 --out scratch

Prints one line per rank count: the run's wall time (mpirun start to end),
the slowest rank's time in the call, and the largest peak memory of a rank's
process and of its Gmsh reader, with the run's rows most over mean. Each
rank prepares the whole mesh, so a rank's memory is that of a whole
preparation whatever the rank count.
"""
import argparse
import json
import os
import shutil
import subprocess
import time


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--program", required=True)
    p.add_argument("--mesh", required=True)
    p.add_argument("--ranks", type=int, nargs="+", default=[1, 2, 4, 8])
    p.add_argument("--out", required=True, help="a scratch folder, replaced")
    p.add_argument("--json", help="write the figures here too")
    args = p.parse_args()
    rows = []
    print(f"{'ranks':>5} {'wall s':>8} {'call s':>8} {'rank MB':>8} {'reader MB':>9} {'rows max/mean':>13}")
    for ranks in args.ranks:
        out = os.path.join(args.out, f"ranks-{ranks}")
        shutil.rmtree(out, ignore_errors=True)
        began = time.perf_counter()
        subprocess.run(["mpirun", "--allow-run-as-root", "--oversubscribe", "-np", str(ranks),
                        args.program, "-q", args.mesh, "-o", out], check=True)
        wall = time.perf_counter() - began
        s = json.load(open(os.path.join(out, "summary.json")))
        per = s["per_rank"]
        row = {"ranks": ranks, "wall_seconds": wall,
               "call_seconds": max(r["seconds"] for r in per),
               "rank_peak_mb": max(r["peak_memory_bytes"] for r in per) / 2**20,
               "reader_peak_mb": max(r["peak_reader_memory_bytes"] for r in per) / 2**20,
               "rows_most_over_mean": s["rows_most_over_mean"],
               "triangles": s["triangles"]}
        rows.append(row)
        print(f"{ranks:>5} {wall:>8.2f} {row['call_seconds']:>8.2f} {row['rank_peak_mb']:>8.0f} "
              f"{row['reader_peak_mb']:>9.0f} {row['rows_most_over_mean']:>13.4f}", flush=True)
        shutil.rmtree(out, ignore_errors=True)
    if args.json:
        json.dump(rows, open(args.json, "w"), indent=2)


if __name__ == "__main__":
    main()

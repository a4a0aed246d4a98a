"""Times kestrom-mpi on one mesh over several rank counts, and reads each
rank's time and peak memory from the run's summary.json.

    python3 mpi/bench/bench_ranks.py --program build/mpi/kestrom-mpi \\
        --mesh two_boxes.msh --ranks 1 2 4 8 --out scratch

Prints one line per rank count: the run's wall time (mpirun start to end),
the slowest rank's time in the call, and the largest peak memory of a rank's
process (getrusage's ru_maxrss, which every rank measures and rank 0
gathers) and of its Gmsh reader, with the run's rows most over mean. The
last column is the largest rank's peak over (the first rank count's peak
times its rank count) / P: the goal is 1.3 or less, a rank's memory falling
as 1 / P. Each rank prepares the whole mesh, so a rank's memory has the
floor of a whole preparation whatever the rank count.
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
    print(f"{'ranks':>5} {'wall s':>8} {'call s':>8} {'rank MB':>8} {'reader MB':>9} {'rows max/mean':>13}"
          f" {'over 1/P':>8}")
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
        row["rank_peaks_mb"] = [r["peak_memory_bytes"] / 2**20 for r in per]
        first = rows[0] if rows else row
        row["over_even_share"] = row["rank_peak_mb"] / (first["rank_peak_mb"] * first["ranks"] / ranks)
        rows.append(row)
        print(f"{ranks:>5} {wall:>8.2f} {row['call_seconds']:>8.2f} {row['rank_peak_mb']:>8.0f} "
              f"{row['reader_peak_mb']:>9.0f} {row['rows_most_over_mean']:>13.4f} "
              f"{row['over_even_share']:>8.2f}", flush=True)
        shutil.rmtree(out, ignore_errors=True)
    if args.json:
        json.dump(rows, open(args.json, "w"), indent=2)


if __name__ == "__main__":
    main()

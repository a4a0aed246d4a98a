"""Times kestrom-mpi on one mesh over several rank counts, and reads each
rank's time and peak memory from the run's summary.json.

    python3 mpi/bench/bench_ranks.py --program build/mpi/kestrom-mpi \\
        --mesh two_boxes.msh --ranks 1 2 4 8 --out scratch

Prints one line per rank count: the run's wall time (mpirun start to end),
the slowest rank's time in the call, the peak memory of rank 0's process and
the largest of the other ranks' (getrusage's ru_maxrss, which every rank
measures and rank 0 gathers), that of rank 0's Gmsh reader, and the run's
rows most over mean. The last two columns are rank 0's peak and the other
ranks' largest over (the first rank count's peak times its rank count) / P:
the goal is 1.3 or less, a rank's memory falling as 1 / P. Rank 0 prepares
the whole mesh and sends the others their parts, so its memory has the
floor of a whole preparation whatever the rank count. With --parts, every
rank reads its own part file of Gmsh's split and no rank prepares the
whole mesh.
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
    p.add_argument("--parts", help="Gmsh's split of the mesh for each rank count, {ranks} in its path "
                   "(p{ranks}/part.msh), read with --part-files; one rank reads --mesh")
    args = p.parse_args()
    rows = []
    print(f"{'ranks':>5} {'wall s':>8} {'call s':>8} {'rank 0 MB':>9} {'others MB':>9} {'reader MB':>9}"
          f" {'rows max/mean':>13} {'0 over 1/P':>10} {'others over':>11}")
    for ranks in args.ranks:
        out = os.path.join(args.out, f"ranks-{ranks}")
        shutil.rmtree(out, ignore_errors=True)
        began = time.perf_counter()
        given = ["--part-files", args.parts.format(ranks=ranks)] if args.parts and ranks > 1 else [args.mesh]
        # Unbound: mpirun binds up to two ranks to cores 0 and 1, where every
        # other run of the machine's is bound too, and their threads to one core.
        subprocess.run(["mpirun", "--allow-run-as-root", "--oversubscribe", "--bind-to", "none", "-np", str(ranks),
                        args.program, "-q", *given, "-o", out], check=True)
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
        even_share = first["rank_peak_mb"] * first["ranks"] / ranks
        others = max(row["rank_peaks_mb"][1:], default=float("nan"))
        row["rank_0_over_even_share"] = row["rank_peaks_mb"][0] / even_share
        row["others_over_even_share"] = others / even_share
        rows.append(row)
        print(f"{ranks:>5} {wall:>8.2f} {row['call_seconds']:>8.2f} {row['rank_peaks_mb'][0]:>9.0f} "
              f"{others:>9.0f} {row['reader_peak_mb']:>9.0f} {row['rows_most_over_mean']:>13.4f} "
              f"{row['rank_0_over_even_share']:>10.2f} {row['others_over_even_share']:>11.2f}", flush=True)
        shutil.rmtree(out, ignore_errors=True)
    if args.json:
        json.dump(rows, open(args.json, "w"), indent=2)


if __name__ == "__main__":
    main()

"""Every region's basis lists across the ranks of an mpi4py run: each rank
counts and fills the rows of its own edges.

    mpirun -np 4 python3 count_and_fill.py examples/models/combined.msh
"""
import sys

from mpi4py import MPI

import kestrom
import kestrom.mpi

comm = MPI.COMM_WORLD
try:
    part = kestrom.mpi.enumerate(comm, sys.argv[1] if len(sys.argv) > 1 else "model.msh")
except kestrom.mpi.RunError as e:
    if comm.rank == 0:
        print(f"rank {e.rank}: {e}", file=sys.stderr)
    sys.exit(1)
elsewhere = ((part.row_ranks != part.rank).any(axis=1)).sum()
region_1_list_1 = part.rows[(part.rows[:, 0] == 1) & (part.rows[:, 1] == 1), 2:]
print(f"rank {part.rank} of {part.ranks}: {len(part.edges)} edges, {len(part.rows)} rows "
      f"({elsewhere} reaching another rank), {len(region_1_list_1)} in region 1's list_1, "
      f"basis functions {part.first_number}..{part.first_number + part.number_count - 1} "
      f"of {part.basis_total}")

"""kestrom.mpi under mpirun: every rank runs each test, collectively. The
rank parts are gathered and judged on every rank alike, so that a failed
assertion stops all ranks at the same point."""
import os
import tempfile
import pathlib
import subprocess

import numpy as np
import pytest
from mpi4py import MPI

import kestrom
import kestrom.mpi

COMM = MPI.COMM_WORLD
MODELS = pathlib.Path(__file__).resolve().parents[2] / "examples" / "models"


@pytest.mark.parametrize("name", ["combined", "metal_t_junction"])
def test_parts_number_every_basis_function_once(name):
    model = kestrom.prepare(str(MODELS / f"{name}.msh"))
    part = kestrom.mpi.enumerate(COMM, str(MODELS / f"{name}.msh"), start=3, source_id=4)
    parts = COMM.allgather(part)
    # A basis function's rows in several regions share its number, on one rank.
    numbers = [set(p.rows[:, 2 + kestrom.GLOBAL_INDEX].tolist()) for p in parts]
    assert sum(len(n) for n in numbers) == len(set().union(*numbers))
    assert set().union(*numbers) == set(range(4, part.basis_total + 1))
    assert all(set(p.rows[:, 2 + kestrom.GLOBAL_INDEX].tolist()) ==
               set(range(p.first_number, p.first_number + p.number_count)) for p in parts)
    assert (part.rows[:, 2 + kestrom.SOURCE_ID] == 4).all()
    # The triangles the rows name, with the model's records and coordinates.
    np.testing.assert_array_equal(part.triangle_records, model.triangles[part.triangles - 1])
    at = np.searchsorted(model.nodes[:, 0], part.node_tags)
    np.testing.assert_array_equal(part.node_coordinates, model.nodes[at, 1:])
    rank_of = dict(zip(part.triangles.tolist(), part.triangle_ranks.tolist()))
    assert [rank_of[t] for t in part.rows[:, 2 + kestrom.TRI_PLUS]] == part.row_ranks[:, 0].tolist()


def test_part_files_give_the_lists_of_the_whole_mesh():
    # Rank 0 splits the mesh with Gmsh, one part per rank; each rank reads
    # its own. (Gmsh writes no part file for one part: one rank then reads
    # the whole mesh.) The folder is rank 0's own, made here rather than
    # pytest's tmp_path, which is each rank's process's own.
    made = tempfile.TemporaryDirectory(prefix="kestrom-parts-") if COMM.rank == 0 else None
    try:
        path = os.path.join(COMM.bcast(made.name if made else None), "part.msh")
        if COMM.rank == 0:
            subprocess.run(["gmsh", str(MODELS / "combined.msh"), "-0", "-part", str(COMM.size),
                            "-part_split", "-format", "msh41", "-o", path], check=True, capture_output=True)
        COMM.barrier()
        parts = COMM.allgather(kestrom.mpi.enumerate(COMM, path, part_files=True, start=3))
    finally:
        if made:
            made.cleanup()
    whole = COMM.allgather(kestrom.mpi.enumerate(COMM, str(MODELS / "combined.msh"), start=3))
    assert parts[0].basis_total == whole[0].basis_total
    assert sorted(t for p in parts for t in p.own_triangles.tolist()) == \
        sorted(t for p in whole for t in p.own_triangles.tolist())
    rows = lambda ps: sorted(map(tuple, np.concatenate([p.rows[:, [0, 1, 2 + kestrom.EDGE]]
                                                         for p in ps]).tolist()))
    assert rows(parts) == rows(whole)


def test_one_rank_holds_the_serial_lists():
    if COMM.size != 1:
        pytest.skip("a run on one rank")
    path = str(MODELS / "combined.msh")
    part = kestrom.mpi.enumerate(COMM, path)
    np.testing.assert_array_equal(part.rows, kestrom.prepare(path).enumerate().basis)


def test_a_failure_on_rank_0_raises_on_every_rank(tmp_path):
    # Rank 0 reads the model; the path of the other ranks is not read.
    path = str(MODELS / "metal_cube.msh") if COMM.rank != 0 else str(tmp_path / "gone.msh")
    with pytest.raises(kestrom.mpi.RunError, match="gone.msh") as caught:
        kestrom.mpi.enumerate(COMM, path)
    assert caught.value.rank == 0


def test_a_refused_option_is_named_as_the_argument():
    with pytest.raises(kestrom.mpi.RunError, match="give metal= the name") as caught:
        kestrom.mpi.enumerate(COMM, str(MODELS / "touching_cubes.stl"), metal=["nosuch"])
    assert "--metal" not in str(caught.value)

"""Every region's basis lists built across the ranks of an mpi4py
communicator, each rank building the part that its own edges give.

    from mpi4py import MPI
    import kestrom.mpi
    part = kestrom.mpi.enumerate(MPI.COMM_WORLD, "model.msh")
    rows = part.rows            # (R, 13): region, list, then the row's 11 columns

Rank 0 reads the whole model and sends every rank its part (the path of
the other ranks is not read). METIS splits the triangles among the ranks
(or triangle_rank does, one rank per triangle, taken from rank 0); every
edge belongs to the rank of its lowest-numbered triangle, and each rank
takes its own edges in ascending order. The ranks' rows, joined in rank
order region by region and list by list, are those of one run over all
edges in that order, and each global number is on exactly one rank:
first_number to first_number + number_count - 1. A failure on any rank
raises RunError on every rank, with the failing rank in its rank attribute.

With part_files=True the mesh is read from Gmsh's split files instead
(gmsh -part P -part_split, P the rank count): rank k reads part k + 1,
named as path with _(k + 1) before its extension ("model_1.msh" for
"model.msh"), and no rank reads the whole mesh; the part files are the
split, so triangle_rank is not given.
"""
from __future__ import annotations

from dataclasses import dataclass
from typing import Any, Sequence

import numpy as np
import numpy.typing as npt

from . import _mpi

RunError = _mpi.RunError


@dataclass(frozen=True)
class RankPart:
    """One rank's part of the lists, and the triangles its rows name."""

    rank: int
    ranks: int
    first_number: int
    number_count: int
    basis_total: int
    rows: npt.NDArray[np.int32]  # (R, 13), by region, then list, then row
    row_ranks: npt.NDArray[np.int32]  # (R, 2): ranks of each row's plus and minus triangle
    edges: npt.NDArray[np.int32]  # the rank's own edges, in the order its passes took them
    own_triangles: npt.NDArray[np.int32]  # the triangles the split gives the rank
    triangles: npt.NDArray[np.int32]  # every triangle the rows name, own and ghost, ascending
    triangle_ranks: npt.NDArray[np.int32]  # the rank of each of those
    triangle_records: npt.NDArray[np.int32]  # (n, 6): their six fields
    triangle_nodes: npt.NDArray[np.int64]  # (n, 3): their nodes' Gmsh tags
    node_tags: npt.NDArray[np.int64]  # the nodes of those triangles, ascending
    node_coordinates: npt.NDArray[np.float64]  # (N, 3)


def enumerate(comm: Any, path: str, *, start: int = 0, source_id: int = 1,
              inactive: Sequence[int] = (), metal: Sequence[str] = (),
              mesh_size: float = 0.0,
              triangle_rank: Sequence[int] | None = None,
              part_files: bool = False) -> RankPart:
    """Collective over comm (an mpi4py communicator): this rank's part of
    every region's basis lists for the model at path. Raises RunError on
    every rank when any rank fails."""
    fields = _mpi.enumerate(comm, str(path), start, source_id, list(inactive), list(metal),
                            float(mesh_size), list(triangle_rank or []), bool(part_files))
    return RankPart(**fields)

"""Meshes and the C++ reference passes that the module's results are compared with."""

import os
import subprocess

import numpy as np
import pytest

REFERENCE = os.environ.get("KESTROM_REFERENCE_PASSES")
SOURCE_DIR = os.environ.get("KESTROM_SOURCE_DIR",
                            os.path.join(os.path.dirname(__file__), "..", ".."))

# The tetrahedron with a fin of the README: a dielectric tetrahedron (region
# 2) in free space (region 1) with a metal fin on its edge 1-2, a junction.
FIN_TRIANGLES = np.array([[10, 2, 1, 1, 1, 1]] * 4 + [[20, 1, 1, 0, 1, 1]], dtype=np.int32)
FIN_EDGES = np.array([[3, 1, 2, 1, 3, 5, 5, 2, 4], [2, 1, 3, 1, 2, 3, 4, 0, 0],
                      [2, 1, 4, 2, 2, 3, 3, 0, 0], [2, 2, 3, 1, 1, 4, 4, 0, 0],
                      [2, 2, 4, 2, 1, 4, 3, 0, 0], [2, 3, 4, 3, 1, 4, 2, 0, 0]], dtype=np.int32)


def program_or_skip():
    """The kestrom program that prepare runs; the test is skipped in a build
    without it."""
    import kestrom
    try:
        return kestrom._model._program()
    except RuntimeError:
        pytest.skip("this build has no kestrom program")


def random_mesh(seed, triangles=80, edges=300, regions=5):
    """Records of every kind the routines act on, and some they do not:
    face kinds 0, 1, 3 and 2, flags 0, 1 and 2, edges of 1 to 5 triangles."""
    rng = np.random.default_rng(seed)
    tris = np.empty((triangles, 6), dtype=np.int32)
    tris[:, 0] = rng.integers(1, 6, triangles)
    tris[:, 1] = rng.integers(0, regions, triangles)
    tris[:, 2] = np.where(rng.random(triangles) < 0.2, tris[:, 1],
                          rng.integers(0, regions, triangles))
    tris[:, 3] = rng.choice([0, 1, 1, 1, 3, 2], triangles)
    tris[:, 4] = rng.choice([1, 1, 1, 0, 2], triangles)
    tris[:, 5] = rng.choice([1, 1, 1, 0], triangles)
    table = np.zeros((edges, 13), dtype=np.int32)
    for e in range(edges):
        n = int(rng.choice([1, 2, 2, 2, 2, 3, 4, 5]))
        table[e, 0] = n
        table[e, 1:3] = np.sort(rng.choice(1000, 2, replace=False)) + 1
        table[e, 3:3 + 2 * n:2] = rng.choice(triangles, n, replace=False) + 1
        table[e, 4:4 + 2 * n:2] = rng.integers(1, 1001, n)
    return tris, table


@pytest.fixture(params=[1, 2, 3])
def mesh(request):
    return random_mesh(request.param)


def reference(tmp_path, triangles, edges, regions, start=0, source_id=1, edge_order=None):
    """(basis, basis_total) from the C++ passes of the public header."""
    if REFERENCE is None:
        pytest.skip("the C++ reference passes are built by CMake (KESTROM_REFERENCE_PASSES)")
    paths = [str(tmp_path / name) for name in ("t.npy", "e.npy", "out.npy", "order.npy")]
    np.save(paths[0], np.ascontiguousarray(triangles, dtype=np.int32))
    np.save(paths[1], np.ascontiguousarray(edges, dtype=np.int32))
    command = [REFERENCE, *paths[:3], "--start", str(start), "--source-id", str(source_id)]
    if edge_order is not None:
        np.save(paths[3], np.asarray(edge_order, dtype=np.int32))
        command += ["--order", paths[3]]
    command += [str(r) for r in regions]
    run = subprocess.run(command, check=True, capture_output=True)
    return np.load(paths[2]), int(run.stdout.split()[-1])


def band_mesh(edges):
    """A long band of interface triangles between regions 1 and 2, with only
    region 1's side active: edge e joins triangles e and e + 1 and gives
    region 1 one list_1 row, one basis function."""
    tris = np.tile(np.array([[1, 1, 2, 1, 1, 0]], dtype=np.int32), (edges + 1, 1))
    table = np.empty((edges, 7), dtype=np.int32)
    e = np.arange(1, edges + 1, dtype=np.int32)
    table[:, 0] = 2
    table[:, 1], table[:, 2] = e, e + 1
    table[:, 3], table[:, 4] = e, e + 2
    table[:, 5], table[:, 6] = e + 1, e + 3
    return tris, table

"""What a fast solver reads beside the lists, on the bundled models: the
Hilbert order, each unknown's place, the triangle incidence per region and
the renumbering against the edge table's order; the program's files and
the module's results are the same arrays."""

import glob
import os
import subprocess

import numpy as np
import pytest

import kestrom
from conftest import SOURCE_DIR, program_or_skip

MODELS = sorted(glob.glob(os.path.join(SOURCE_DIR, "examples", "models", "*.msh")))
START = 7


@pytest.fixture(scope="module", params=MODELS, ids=os.path.basename)
def runs(request, tmp_path_factory):
    """The program's outputs with --order hilbert, and the module's results
    in both orders, for one model."""
    program = program_or_skip()
    out = tmp_path_factory.mktemp("solver") / "out"
    subprocess.run([program, request.param, "-o", str(out), "--quiet", "--no-view", "--order",
                    "hilbert", "--solver-arrays", "--start", str(START)], check=True, stdout=subprocess.DEVNULL)
    files = {name: np.load(out / (name + ".npy")) for name in (
        "basis", "unknowns", "incidence_offsets", "incidence_rows", "incidence_halves",
        "incidence_numbers", "edge_order", "to_default", "from_default")}
    hilbert = kestrom.prepare(request.param, order="hilbert")
    table = kestrom.prepare(request.param)
    return (files, hilbert, hilbert.enumerate(start=START), table, table.enumerate(start=START))


def test_the_program_writes_what_the_module_gives(runs):
    files, model, result, _, _ = runs
    assert np.array_equal(files["basis"], result.basis)
    assert np.array_equal(files["edge_order"], model.edge_order)
    assert np.array_equal(files["unknowns"], result.unknowns())
    incidence = result.incidence()
    regions = sorted(incidence)
    assert files["incidence_offsets"].shape == (len(regions), model.triangles.shape[0] + 1)
    for i, region in enumerate(regions):
        o = files["incidence_offsets"][i]
        assert np.array_equal(o - o[0], incidence[region].offsets)
        for name in ("rows", "halves", "numbers"):
            assert np.array_equal(files["incidence_" + name][o[0]:o[-1]],
                                  getattr(incidence[region], name)), (region, name)
    to_default, from_default = result.default_numbering()
    assert np.array_equal(files["to_default"], to_default)
    assert np.array_equal(files["from_default"], from_default)


def test_the_order_visits_every_edge_once_and_keeps_every_rule(runs):
    _, model, result, _, table = runs
    edges = model.edges.shape[0]
    assert np.array_equal(np.sort(model.edge_order), np.arange(1, edges + 1))
    assert not np.array_equal(model.edge_order, np.arange(1, edges + 1))
    assert np.array_equal(kestrom.hilbert_order(model.edges, model.nodes), model.edge_order)
    assert result.basis_total == table.basis_total
    # Renumbered to the default order, every region's rows are the default
    # run's, but for the columns that count rows as the pass meets them.
    to_default, from_default = result.default_numbering()
    assert np.array_equal(to_default[from_default - START - 1], np.arange(START + 1, table.basis_total + 1))
    kept = [kestrom.EDGE, kestrom.NODE_1, kestrom.NODE_2, kestrom.TRI_PLUS, kestrom.VERTEX_PLUS,
            kestrom.TRI_MINUS, kestrom.VERTEX_MINUS, kestrom.GLOBAL_INDEX]
    for region, pair in result.lists.items():
        for rows, default_rows in zip(pair, table.lists[region]):
            mapped = rows[:, kept].copy()
            mapped[:, -1] = to_default[mapped[:, -1] - START - 1]
            key = lambda a: a[np.lexsort(a.T[::-1])]
            assert np.array_equal(key(mapped), key(default_rows[:, kept])), region
    identity = np.arange(START + 1, table.basis_total + 1)
    assert all(np.array_equal(a, identity) for a in table.default_numbering())


def test_incidence_equals_a_plain_loop_over_the_lists(runs):
    _, model, result, _, _ = runs
    triangles = model.triangles.shape[0]
    for region, found in result.incidence().items():
        rows = np.concatenate(result.lists[region])
        expected = [[] for _ in range(triangles)]
        for i, row in enumerate(rows):
            expected[row[kestrom.TRI_PLUS] - 1].append((i, 1, row[kestrom.GLOBAL_INDEX]))
            expected[row[kestrom.TRI_MINUS] - 1].append((i, -1, row[kestrom.GLOBAL_INDEX]))
        assert found.offsets[0] == 0 and len(found.offsets) == triangles + 1
        for t in range(triangles):
            lo, hi = found.offsets[t], found.offsets[t + 1]
            got = list(zip(found.rows[lo:hi].tolist(), found.halves[lo:hi].tolist(),
                           found.numbers[lo:hi].tolist()))
            assert got == expected[t], (region, t + 1)
        # Each row twice, once per half; the matrix says the same.
        pairs = found.rows.astype(np.int64) * 2 + (found.halves > 0)
        assert np.array_equal(np.sort(pairs), np.arange(2 * len(rows)))
        matrix = found.matrix()
        assert matrix.shape == (triangles, len(rows))
        assert np.array_equal(np.asarray(matrix.sum(axis=0)).ravel(), np.zeros(len(rows)))
        assert np.array_equal(np.asarray(abs(matrix).sum(axis=0)).ravel(), np.full(len(rows), 2))


def test_each_unknown_sits_at_its_edge_with_its_triangles_within_its_radius(runs):
    _, model, result, _, _ = runs
    places = result.unknowns()
    assert places.shape == (result.basis_total - START, 4)
    xyz = dict(zip(model.nodes[:, 0].astype(np.int64).tolist(), model.nodes[:, 1:4]))
    radius = np.zeros(len(places))
    for rows in result.lists.values():
        for row in np.concatenate(rows):
            g = row[kestrom.GLOBAL_INDEX] - START - 1
            a, b = xyz[row[kestrom.NODE_1]], xyz[row[kestrom.NODE_2]]
            assert np.allclose(places[g, :3], (a + b) / 2, rtol=0, atol=1e-15)
            for v in (a, b, xyz[row[kestrom.VERTEX_PLUS]], xyz[row[kestrom.VERTEX_MINUS]]):
                radius[g] = max(radius[g], np.linalg.norm(v - places[g, :3]))
    assert np.allclose(places[:, 3], radius, rtol=1e-14, atol=0)
    assert np.all(radius > 0)


def test_bad_arguments_are_named():
    with pytest.raises(ValueError, match="order: 'table' or 'hilbert', not 'morton'"):
        kestrom.prepare(MODELS[0] if MODELS else "x.msh", order="morton")
    result = kestrom.enumerate(np.array([[1, 1, 0, 1, 1, 1]] * 2, dtype=np.int32),
                               np.array([[2, 1, 2, 1, 3, 2, 4]], dtype=np.int32))
    with pytest.raises(ValueError, match="give the nodes"):
        result.unknowns()
    with pytest.raises(ValueError, match=r"basis row 0 names node [34], which the model does not have"):
        result.unknowns(np.array([[1, 0, 0, 0], [2, 1, 0, 0]], dtype=float))

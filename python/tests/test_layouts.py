"""enumerate over every layout of the same arrays equals the C++ passes."""

import numpy as np
import pytest

import kestrom
from conftest import FIN_EDGES, FIN_TRIANGLES, reference


def _record_array(a, before=4, after=3):
    """a as the columns before..before+C of a wider C-order int32 record."""
    wide = np.full((a.shape[0], before + a.shape[1] + after), -7, dtype=np.int32)
    wide[:, before:before + a.shape[1]] = a
    return wide[:, before:before + a.shape[1]]


def _every_other_row(a):
    spaced = np.full((2 * a.shape[0], a.shape[1]), -7, dtype=a.dtype)
    spaced[::2] = a
    return spaced[::2]


def _read_only(a):
    a = a.copy()
    a.flags.writeable = False
    return a


def _reversed_storage(a):
    return a[::-1].copy()[::-1]


def _big_endian(a):
    return a.astype(">i4")


# name: (layout, whether a native int32 array of that layout is used in place)
LAYOUTS = {
    "C order": (np.ascontiguousarray, True),
    "Fortran order": (np.asfortranarray, False),
    "column slice of a record array": (_record_array, True),
    "every other row": (_every_other_row, True),
    "read-only": (_read_only, True),
    "rows stored backwards": (_reversed_storage, True),
    "int64": (lambda a: a.astype(np.int64), False),
    "int16": (lambda a: a.astype(np.int16), False),
    "uint32": (lambda a: a.astype(np.uint32), False),
    "big-endian int32": (_big_endian, False),
}


@pytest.mark.parametrize("layout", LAYOUTS)
def test_every_layout_gives_the_reference_lists(tmp_path, mesh, layout):
    tris, table = mesh
    arrange, _ = LAYOUTS[layout]
    expected, total = reference(tmp_path, tris, table, range(5))
    for t, e in [(arrange(tris), table), (tris, arrange(table)), (arrange(tris), arrange(table))]:
        with pytest.warns(kestrom.MeshWarning):
            result = kestrom.enumerate(t, e, regions=range(5))
        np.testing.assert_array_equal(result.basis, expected)
        assert result.basis_total == total


@pytest.mark.parametrize("layout", LAYOUTS)
def test_native_int32_is_used_in_place(layout):
    arrange, in_place = LAYOUTS[layout]
    tris, table = arrange(FIN_TRIANGLES), arrange(FIN_EDGES)
    used_tris, used_edges, _ = kestrom.enumerate(tris, table)._mesh
    assert np.shares_memory(used_edges, table) == (in_place or layout == "Fortran order")
    assert np.shares_memory(used_tris, tris) == in_place


def test_options_reach_the_passes(tmp_path, mesh):
    tris, table = mesh
    order = np.random.default_rng(5).permutation(table.shape[0])[:200] + 1
    regions = [0, 1, 2, 3, 4, 7]  # 7 named by no triangle: a gap, and lists of no rows
    expected, total = reference(tmp_path, tris, table, regions, start=40, source_id=9,
                                edge_order=order)
    with pytest.warns(kestrom.MeshWarning):
        result = kestrom.enumerate(tris, table, regions=[7, 4, 1, 3, 1, 2, 0], start=40,
                                   source_id=9, edge_order=order.astype(np.int64))
    np.testing.assert_array_equal(result.basis, expected)
    assert result.basis_total == total
    assert sorted(result.lists) == regions and result.lists[7][0].shape == (0, 11)
    assert (result.basis[:, 2 + 9] == 9).all() and result.basis[:, 2 + 8].min() == 41


def test_result_describes_the_lists():
    result = kestrom.enumerate(FIN_TRIANGLES, FIN_EDGES)
    assert sorted(result.lists) == [0, 1, 2]  # region 0 always, then every named region
    assert [pair[0].shape for pair in result.lists.values()] == [(0, 11), (7, 11), (6, 11)]
    # Compact rows, filled in place as windows of the table of all rows.
    rows = result.lists[1][1]
    assert rows.dtype == np.int32 and rows.strides == (13 * 4, 4)
    assert np.shares_memory(rows, result.basis) and (result.basis[7:12, 2:] == rows).all()
    assert result.basis_total == 11 and result.basis.shape == (23, 13)
    np.testing.assert_array_equal(result.region_seq, [0, 1, 1])
    assert result.junctions_by_class == {"single_region": 0, "all_interface": 0, "mixed": 1}
    assert result.warnings == {"superfluous_metal": [], "redundant_interface": []}
    assert "region" in repr(result) and "basis_total 11" in repr(result)
    assert kestrom.__version__.count(".") == 2


def test_empty_mesh_and_empty_region_set():
    result = kestrom.enumerate(np.zeros((0, 6), np.int32), np.zeros((0, 3), np.int32))
    assert list(result.lists) == [0] and result.basis.shape == (0, 13)
    result = kestrom.enumerate(FIN_TRIANGLES, FIN_EDGES, regions=[], edge_order=[])
    assert result.lists == {} and result.basis_total == 0

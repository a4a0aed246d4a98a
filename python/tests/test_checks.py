"""Every input the routines could misread is refused before any pass, by
argument, row and column; values are converted only when they fit."""

import numpy as np
import pytest

import kestrom
from conftest import FIN_EDGES, FIN_TRIANGLES


def _changed(array, where, value):
    a = array.copy()
    a[where] = value
    return a


T, E = FIN_TRIANGLES, FIN_EDGES
NARROW = np.ascontiguousarray(E[:, :7])  # the junction on edge 1 needs columns 0..8

# (triangles, edges, keyword arguments, message fragment)
REFUSED = {
    "edge_order number 0": (T, E, {"edge_order": [1, 0]}, "edge_order: element 1: edge 0 is outside 1..6"),
    "edge_order number past E": (T, E, {"edge_order": [7]}, "edge 7 is outside 1..6"),
    "triangle count 0": (T, _changed(E, (2, 0), 0), {}, "edges: row 2, column 0: triangle count 0 is below 1"),
    "negative triangle count": (T, _changed(E, (2, 0), -3), {}, "triangle count -3 is below 1"),
    "too few columns": (T, NARROW, {}, "edges: row 0, column 0: 3 triangles need columns 0..8, edges has 7"),
    "tri_count past the columns": (T, _changed(E, (1, 0), 1 << 30), {}, "row 1, column 0: 1073741824 triangles"),
    "triangle 0": (T, _changed(E, (1, 5), 0), {}, "edges: row 1, column 5: triangle 0 is outside 1..5"),
    "triangle past T": (T, _changed(E, (0, 7), 6), {}, "edges: row 0, column 7: triangle 6 is outside 1..5"),
    "negative region": (_changed(T, (4, 2), -1), E, {}, "triangles: row 4, column 2: region -1 is negative"),
    "region outside the set": (_changed(T, (2, 1), 3), E, {"regions": [1, 2]},
                               "triangles: row 2, column 1: region 3 is not in the region set (triangle 3, named by edges row 1, column 5)"),
    "negative region with regions given": (_changed(T, (2, 1), -2), E, {"regions": [1, 2]},
                                           "region -2 is negative"),
    "negative region in the set": (T, E, {"regions": [1, -2]}, "regions: element 1: region -2 is outside"),
    "triangles of five columns": (T[:, :5], E, {}, "triangles: expected shape (T, 6), got shape (5, 5)"),
    "edges of two columns": (T, E[:, :2], {}, "edges: expected shape (E, C) with C >= 3"),
    "edges of rank 1": (T, E[0], {}, "edges: expected shape (E, C) with C >= 3, got shape (9,)"),
    "int64 past int32": (_changed(T.astype(np.int64), (3, 2), 1 << 32), E, {}, "triangles: row 3, column 2: 4294967296 does not fit in int32"),
    "int64 below int32": (T, _changed(E.astype(np.int64), (5, 4), -(1 << 31) - 1), {}, "edges: row 5, column 4: -2147483649 does not fit"),
    "uint64 past int32": (T.astype(np.uint64), _changed(E.astype(np.uint64), (0, 1), 1 << 31), {}, "edges: row 0, column 1: 2147483648 does not fit"),
    "edge_order past int32": (T, E, {"edge_order": np.array([1, 1 << 40])}, "edge_order: element 1: 1099511627776 does not fit"),
    # No sound mesh has these, and the routines would take them.
    "one triangle twice at an edge": (T, _changed(E, (3, 5), 1), {},
                                      "edges: row 3, column 5: triangle 1 is also in column 3 (edge 4)"),
    "one triangle twice at a junction": (T, _changed(E, (0, 7), 1), {},
                                         "edges: row 0, column 7: triangle 1 is also in column 3"),
    "an edge twice in edge_order": (T, E, {"edge_order": [2, 5, 3, 5]},
                                    "edge_order: element 3: edge 5 is also element 1"),
    "negative start": (T, E, {"start": -1}, "start: -1 is below 0"),
    # One column per edge: the rows are the edge table's columns.
    "transposed edge table": (T, np.ascontiguousarray(np.vstack([E, np.tile([1, 1, 2, 1, 3, 0, 0, 0, 0], (14, 1))]).T),
                              {}, "edges has 9 rows of 20 columns, and it holds one row per edge: is it transposed?"),
}


@pytest.mark.parametrize("case", REFUSED)
def test_refused_before_any_pass(case):
    tris, table, options, message = REFUSED[case]
    with pytest.raises(ValueError) as caught:
        kestrom.enumerate(tris, table, **options)
    assert message in str(caught.value)


def test_checks_look_only_at_the_edges_the_pass_takes():
    broken = _changed(E, (2, 5), 99)  # edge 3 names triangle 99
    with pytest.raises(ValueError):
        kestrom.enumerate(T, broken)
    result = kestrom.enumerate(T, broken, edge_order=[1, 2, 4, 5, 6])
    assert 3 not in result.basis[:, 2]
    # A region outside the set on a triangle that no taken edge names is fine.
    extra = np.vstack([T, [[30, 9, 9, 1, 1, 1]]]).astype(np.int32)
    assert kestrom.enumerate(extra, E, regions=[1, 2]).basis_total == 11
    # An edge of one triangle carries no basis function and needs no more columns.
    single = np.vstack([E, [[1, 7, 8, 99, 0, 0, 0, 0, 0]]]).astype(np.int32)
    assert kestrom.enumerate(T, single).basis_total == 11


@pytest.mark.parametrize("value", [np.array([[True] * 6] * 5), T.astype(np.float64),
                                   T.astype(object), "text"])
def test_non_integer_arrays_are_type_errors(value):
    with pytest.raises(TypeError, match="triangles: expected an integer array"):
        kestrom.enumerate(value, E)
    with pytest.raises(TypeError, match="edges: expected an integer array"):
        kestrom.enumerate(T, np.asarray(value) if not isinstance(value, str) else value)


def test_values_that_fit_are_converted_once():
    result = kestrom.enumerate(T.astype(np.int8), E.astype(np.uint64), edge_order=[6, 5, 4, 3, 2, 1])
    expected = kestrom.enumerate(T, E, edge_order=np.arange(6, 0, -1, dtype=np.int32))
    np.testing.assert_array_equal(result.basis, expected.basis)
    used_tris, used_edges, _ = result._mesh
    assert used_tris.dtype == np.int32 and used_edges.dtype == np.int32


def test_region_numbers_beyond_the_per_region_arrays_are_refused():
    with pytest.raises(ValueError, match="outside 0..16777215"):
        kestrom.RegionSet([1 << 24])
    with pytest.raises(ValueError, match="triangles: row 0, column 1: region 2147483647 is above"):
        kestrom.enumerate(_changed(T, (0, 1), (1 << 31) - 1), E)


def test_numbering_that_would_pass_int32_is_refused():
    with pytest.raises(ValueError, match="start: basis_total 2147483640 plus up to 23 new"):
        kestrom.enumerate(T, E, start=(1 << 31) - 8)
    assert kestrom.enumerate(T, E, start=(1 << 31) - 24).basis_total == (1 << 31) - 13
    rs = kestrom.RegionSet([0, 1, 2], start=(1 << 31) - 8)
    kestrom.count(T, E, rs)
    rs.allocate()
    with pytest.raises(ValueError, match="plus up to 23 new"):
        kestrom.fill(T, E, rs)


# Scalars and sequences of the wrong kind: each message names the argument
# and shows the value, never the input arrays.
SCALARS = [
    (lambda: kestrom.enumerate(T, E, source_id=2**40), ValueError, "source_id: 1099511627776 is outside"),
    (lambda: kestrom.enumerate(T, E, start=3.0), TypeError, "start: expected an integer, got float 3.0"),
    (lambda: kestrom.enumerate(T, E, start=2**31), ValueError, "start: 2147483648 is outside"),
    (lambda: kestrom.enumerate(T, E, regions=[1.5]), TypeError, "regions: element 0: expected an integer, got float 1.5"),
    (lambda: kestrom.enumerate(T, E, regions=2), TypeError, "regions: expected an iterable of region numbers, got int 2"),
    (lambda: kestrom.RegionSet(5), TypeError, "regions: expected an iterable of region numbers, got int 5"),
    (lambda: kestrom.RegionSet("12"), TypeError, "regions: expected an iterable"),
    (lambda: kestrom.RegionSet([1], start="0"), TypeError, "start: expected an integer, got str '0'"),
    (lambda: kestrom.RegionSet([1]).count_1(1.0), TypeError, "region: expected an integer"),
    (lambda: setattr(kestrom.RegionSet([1]), "basis_total", -4), ValueError, "basis_total: -4 is outside 0.."),
    (lambda: kestrom.RegionSet([1, 2], start=-1), ValueError, "start: -1 is below 0"),
    (lambda: kestrom.count(T, E, [1, 2]), TypeError, "count: region_set: expected a kestrom.RegionSet, got list"),
    (lambda: kestrom.fill(T, E, None), TypeError, "fill: region_set: expected a kestrom.RegionSet, got NoneType"),
]


@pytest.mark.parametrize("call, error, message", SCALARS)
def test_scalar_arguments_are_named(call, error, message):
    with pytest.raises(error) as caught:
        call()
    text = str(caught.value)
    assert message in text
    assert "array(" not in text and "Invoked with" not in text and len(text) < 200


def test_fill_names_a_bad_source_id():
    rs = kestrom.RegionSet([0, 1, 2])
    kestrom.count(T, E, rs)
    rs.allocate()
    with pytest.raises(TypeError, match="source_id: expected an integer, got float 1.0"):
        kestrom.fill(T, E, rs, source_id=1.0)
    assert rs.list_1(1).shape[0] == 7 and rs.basis_total == 0


def test_a_region_set_over_a_wide_span_of_numbers_is_refused_with_its_cost():
    # Records are kept for every number from the lowest region to the
    # highest: the set takes memory in proportion to that span.
    with pytest.raises(ValueError) as caught:
        kestrom.RegionSet([0, (1 << 24) - 1])
    text = str(caught.value)
    assert "regions: a region set over regions 0..16777215 would take 2448 MiB" in text
    assert "above the 256 MiB" in text and "number the regions 0, 1, 2" in text
    with pytest.raises(ValueError, match="the regions of triangles: a region set over regions 0..9999999"):
        kestrom.enumerate(_changed(T, (4, 1), 9_999_999), E)
    # A wide span is fine while it stays under the limit.
    assert kestrom.RegionSet([5, 1_000_000]).regions == [5, 1_000_000]

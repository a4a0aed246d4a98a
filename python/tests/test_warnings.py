"""Two-triangle warnings: recorded by edge, given once per kind and call
through the warnings module, and never written to standard output."""

import warnings

import numpy as np
import pytest

import kestrom

# Edge 1: a plain metal face beside an interface with only region_a active
# (superfluous metal face). Edge 2: an interface with region 3 on both sides
# (redundant interface). Edge 3: the same superfluous case with a quiet
# metal face, which is never warned about.
TRIANGLES = np.array([[1, 1, 2, 0, 1, 0], [1, 1, 2, 1, 1, 1],
                      [2, 3, 3, 1, 1, 1], [2, 3, 3, 1, 1, 1],
                      [4, 1, 2, 3, 1, 0], [4, 1, 2, 1, 1, 1]], dtype=np.int32)
EDGES = np.array([[2, 1, 2, 1, 3, 2, 4], [2, 5, 6, 3, 7, 4, 8], [2, 9, 10, 5, 11, 6, 12]],
                 dtype=np.int32)


def test_each_kind_is_one_warning_per_call_with_the_edges(capfd):
    with pytest.warns(kestrom.MeshWarning) as caught:
        result = kestrom.enumerate(TRIANGLES, EDGES)
    assert result.warnings == {"superfluous_metal": [1], "redundant_interface": [2]}
    assert sorted(str(w.message) for w in caught) == [
        "kestrom.enumerate: 1 edge with a redundant interface (an interface with the same "
        "region on both sides): 2",
        "kestrom.enumerate: 1 edge with a superfluous metal face (a plain metal face beside an "
        "interface with one side active): 1"]
    assert all(issubclass(w.category, UserWarning) for w in caught)
    assert capfd.readouterr().out == ""  # nothing reached file descriptor 1


def test_count_and_fill_each_warn_for_their_own_pass(capfd):
    rs = kestrom.RegionSet([1, 2, 3])
    with pytest.warns(kestrom.MeshWarning, match="kestrom.count: 1 edge") as caught:
        found = kestrom.count(TRIANGLES, EDGES, rs)
    assert len(caught) == 2 and found["redundant_interface"] == [2]
    rs.allocate()
    with pytest.warns(kestrom.MeshWarning, match="kestrom.fill: 1 edge") as caught:
        kestrom.fill(TRIANGLES, EDGES, rs)
    assert len(caught) == 2
    assert capfd.readouterr().out == ""


def test_many_warned_edges_are_counted_and_the_first_shown():
    edges = np.tile(EDGES[:1], (25, 1))
    with pytest.warns(kestrom.MeshWarning) as caught:
        result = kestrom.enumerate(TRIANGLES, edges, edge_order=np.arange(25, 0, -1))
    assert result.warnings["superfluous_metal"] == list(range(1, 26))
    assert str(caught[0].message).endswith("25 edges with a superfluous metal face (a plain "
                                           "metal face beside an interface with one side "
                                           "active): 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, ...")


def test_quiet_metal_is_never_warned_about_and_warnings_can_be_errors():
    with warnings.catch_warnings():
        warnings.simplefilter("error", kestrom.MeshWarning)
        result = kestrom.enumerate(TRIANGLES, EDGES[2:])
        assert result.warnings == {"superfluous_metal": [], "redundant_interface": []}
        with pytest.raises(kestrom.MeshWarning):
            kestrom.enumerate(TRIANGLES, EDGES)


def test_values_no_caller_means_are_warned_once_per_kind():
    odd = np.tile(TRIANGLES[:2], (7, 1))
    odd[[2, 5, 9], 3] = [2, -1, 7]          # face_kind
    odd[[4, 5], 4] = 2                      # active_a
    odd[12, 5] = -1                         # active_b
    edges = np.array([[2, 1, 2, 1, 3, 2, 4]], dtype=np.int32)
    with pytest.warns(kestrom.MeshWarning) as caught:
        kestrom.enumerate(odd, edges)
    texts = [str(w.message) for w in caught if "other than" in str(w.message)]
    assert texts == [
        "kestrom.enumerate: 3 triangles with a face_kind other than 0, 1 and 3 (triangles rows "
        "2, 5, 9): at a two-triangle edge it makes the edge contribute nothing, at a junction "
        "it is taken as an interface (1)",
        "kestrom.enumerate: 3 triangles with a side flag (active_a or active_b) other than 0 "
        "and 1 (triangles rows 4, 5, 12): at a two-triangle edge it makes the edge contribute "
        "nothing, at a junction it is taken as active (1)"]
    # The library's behaviour is kept: a face_kind 2 on one triangle of a
    # two-triangle edge makes it give nothing.
    two = np.array([[1, 1, 2, 1, 1, 1], [1, 1, 2, 2, 1, 1]], dtype=np.int32)
    with pytest.warns(kestrom.MeshWarning, match="1 triangle with a face_kind other than "
                      r"0, 1 and 3 \(triangles row 1\)"):
        result = kestrom.enumerate(two, edges)
    assert result.basis.shape[0] == 0
    many = np.tile(two[1:], (25, 1))
    with pytest.warns(kestrom.MeshWarning, match=r"25 triangles with a face_kind other than "
                      r"0, 1 and 3 \(triangles rows 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, \.\.\.\)"):
        kestrom.enumerate(many, np.zeros((0, 3), np.int32))


@pytest.mark.parametrize("column,value", [(1, 0), (2, -3), (4, 0), (6, 0)])
def test_node_below_one_is_warned_and_copied(column, value):
    """A node number below 1 (end node or free vertex) at an edge that gives
    rows is copied into them, and said; a one-triangle edge gives no rows."""
    edges = np.array([[2, 1, 2, 1, 3, 2, 4], [2, 5, 6, 3, 7, 4, 8], [1, 0, 0, 5, 0, 0, 0]],
                     dtype=np.int32)
    edges[1, column] = value
    with pytest.warns(kestrom.MeshWarning) as caught:
        result = kestrom.enumerate(TRIANGLES, edges)
    texts = [str(w.message) for w in caught if "node number below 1" in str(w.message)]
    assert texts == ["kestrom.enumerate: 1 edge naming a node number below 1 in columns "
                     "NODE_1, NODE_2 or a free vertex (edges row 1): the rows take node numbers "
                     "as they are, and this library's numbers count from 1"]
    rows = result.basis[result.basis[:, kestrom.BASIS_ROW + kestrom.EDGE] == 2]
    assert rows.shape[0] and (rows[:, kestrom.BASIS_ROW:kestrom.BASIS_ROW + 7] == value).any()
    rs = kestrom.RegionSet([1, 2, 3])
    with warnings.catch_warnings(record=True) as counting:
        warnings.simplefilter("always")
        kestrom.count(TRIANGLES, edges, rs)
    assert not [w for w in counting if "node number" in str(w.message)]


def test_count_and_fill_warn_of_odd_values_too():
    odd = TRIANGLES.copy()
    odd[0, 3] = 2
    rs = kestrom.RegionSet([1, 2, 3])
    for call in (lambda: kestrom.count(odd, EDGES, rs), rs.allocate,
                 lambda: kestrom.fill(odd, EDGES, rs)):
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            call()
        assert len([w for w in caught if "face_kind other than" in str(w.message)]) == \
            (0 if call == rs.allocate else 1)

"""Results and region sets as Python objects: what they show, what survives a
pickle (as multiprocessing sends them), and what the caller's arrays can no
longer change."""

import multiprocessing
import pickle

import numpy as np

import kestrom
from conftest import FIN_EDGES as E
from conftest import FIN_TRIANGLES as T


def test_junction_classes_are_those_of_the_pass():
    triangles, edges = T.copy(), E.copy()
    result = kestrom.enumerate(triangles, edges)
    triangles[:, kestrom.FACE_KIND] = kestrom.FACE_INTERFACE  # the fin is no longer metal
    edges[0, kestrom.TRI_COUNT] = 2
    assert result.junctions_by_class == {"single_region": 0, "all_interface": 0, "mixed": 1}


def test_a_result_survives_a_pickle_with_its_region_set():
    result = kestrom.enumerate(T, E, start=3, source_id=2)
    back = pickle.loads(pickle.dumps(result))
    np.testing.assert_array_equal(back.basis, result.basis)
    assert back.basis_total == result.basis_total == 14
    assert back.junctions_by_class == result.junctions_by_class
    assert back.warnings == result.warnings
    np.testing.assert_array_equal(back.region_seq, result.region_seq)
    # The lists are the region set's own arrays, as before the pickle.
    assert back.lists[1][0] is back.region_set.list_1(1)
    # Its region set goes on where it stood: numbering continues.
    back.region_set.reset_counts()
    kestrom.fill(T, E, back.region_set, source_id=3)
    assert back.region_set.basis_total == 25


def test_a_region_set_mid_protocol_keeps_its_place_through_a_pickle():
    rs = kestrom.RegionSet([1, 2], start=5)
    kestrom.count(T, E, rs)
    back = pickle.loads(pickle.dumps(rs))
    assert (back.count_1(1), back.count_2(2), back.basis_total) == (7, 5, 5)
    back.allocate()
    kestrom.fill(T, E, back)
    expected = kestrom.enumerate(T, E, regions=[1, 2], start=5)
    np.testing.assert_array_equal(back.list_1(2), expected.lists[2][0])


def _basis_total(result):
    return result.basis_total


def test_results_and_models_go_to_worker_processes():
    model = kestrom.Model("fin", {"triangles": T, "edges": E, "nodes": np.zeros((4, 4)),
                                  "triangle_nodes": np.zeros((5, 3), np.int64)},
                          {"regions": [{"region": 1}, {"region": 2}]})
    back = pickle.loads(pickle.dumps(model))
    np.testing.assert_array_equal(back.enumerate().basis, model.enumerate().basis)
    with multiprocessing.get_context("spawn").Pool(1) as pool:
        assert pool.map(_basis_total, [kestrom.enumerate(T, E)]) == [11]


def test_a_region_set_shows_its_regions_counts_and_lists():
    rs = kestrom.RegionSet([2, 1], start=4)
    assert repr(rs).splitlines()[0] == "<kestrom.RegionSet: 2 regions, basis_total 4, to count"
    kestrom.count(T, E, rs)
    rs.attach(1, list_1=np.zeros((9, 11), np.int32))
    assert repr(rs).splitlines() == [
        "<kestrom.RegionSet: 2 regions, basis_total 4, counted, lists to size",
        "  region   count_1   count_2  list_1 rows  list_2 rows",
        "       1         0         0            9            -",
        "       2         6         5            -            ->"]

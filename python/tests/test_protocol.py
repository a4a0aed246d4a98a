"""The step-by-step protocol: caller-owned lists filled in place, a second
fill after reset_counts, and the misuse that fill refuses."""

import numpy as np
import pytest

import kestrom
from conftest import FIN_EDGES as E
from conftest import FIN_TRIANGLES as T


def _counted(regions=(1, 2), start=0):
    rs = kestrom.RegionSet(regions, start=start)
    kestrom.count(T, E, rs)
    return rs


def test_caller_owned_lists_in_any_layout_are_filled_in_place():
    expected = kestrom.enumerate(T, E, regions=[1, 2], start=5, source_id=3)
    rs = _counted(start=5)
    # Fortran order with rows to spare, and every other column of a wide block.
    list_1 = {r: np.zeros((rs.count_1(r) + 2, 11), dtype=np.int32, order="F") for r in (1, 2)}
    wide = {r: np.full((rs.count_2(r), 22), -1, dtype=np.int32) for r in (1, 2)}
    for r in (1, 2):
        rs.attach(r, list_1=list_1[r], list_2=wide[r][:, ::2])
    rs.reset_counts()
    kestrom.fill(T, E, rs, source_id=3)
    for r in (1, 2):
        n = rs.count_1(r)
        np.testing.assert_array_equal(list_1[r][:n], expected.lists[r][0])
        assert not list_1[r][n:].any()  # rows past the count are never written
        np.testing.assert_array_equal(wide[r][:, ::2], expected.lists[r][1])
        assert (wide[r][:, 1::2] == -1).all()
        assert rs.list_1(r) is list_1[r]
    assert rs.basis_total == expected.basis_total


def test_allocate_sizes_every_list_and_resets_the_counts():
    rs = _counted()
    counts = {r: (rs.count_1(r), rs.count_2(r)) for r in (1, 2)}
    assert counts == {1: (7, 5), 2: (6, 5)}
    assert rs.list_1(1) is None
    rs.allocate()
    assert [rs.list_1(r).shape[0] for r in (1, 2)] == [7, 6]
    assert rs.count_1(1) == rs.count_2(2) == 0 and rs.basis_total == 0


def test_a_second_fill_numbers_on_and_advances_the_reset_regions():
    rs = _counted()
    rs.allocate()
    kestrom.fill(T, E, rs, source_id=1)
    first = {r: (rs.list_1(r).copy(), rs.list_2(r).copy()) for r in (1, 2)}
    total = rs.basis_total
    np.testing.assert_array_equal(rs.region_seq, [0, 1, 1])

    rs.reset_counts(regions=[1])
    kestrom.fill(T, E, rs, source_id=2)
    assert rs.basis_total == 2 * total
    np.testing.assert_array_equal(rs.region_seq, [0, 2, 1])
    for r, seq in ((1, 2), (2, 1)):
        for before, after in zip(first[r], (rs.list_1(r), rs.list_2(r))):
            np.testing.assert_array_equal(after[:, :8], before[:, :8])
            np.testing.assert_array_equal(after[:, 8], before[:, 8] + total)
            assert (after[:, 9] == 2).all() and (after[:, 10] == seq).all()


def test_a_short_list_is_refused_and_nothing_is_written():
    rs = _counted()
    lists = {r: (np.zeros((rs.count_1(r), 11), np.int32), np.zeros((rs.count_2(r), 11), np.int32))
             for r in (1, 2)}
    short = np.zeros((rs.count_2(2) - 1, 11), np.int32)
    for r in (1, 2):
        rs.attach(r, list_1=lists[r][0], list_2=short if r == 2 else lists[r][1])
    rs.reset_counts()
    with pytest.raises(ValueError, match="region 2 list_2 has 4 rows, the pass writes rows up to 5"):
        kestrom.fill(T, E, rs)
    assert not any(a.any() for pair in lists.values() for a in pair) and not short.any()
    assert rs.basis_total == 0 and rs.count_1(1) == 0


def test_fill_without_a_count_reset_is_refused():
    rs = _counted()
    rs.allocate()
    kestrom.fill(T, E, rs)
    with pytest.raises(ValueError, match="region 1 list_1 has 7 rows, the pass writes rows up to 14"):
        kestrom.fill(T, E, rs)


def test_fill_before_the_lists_exist_is_refused():
    with pytest.raises(ValueError, match="no lists yet"):
        kestrom.fill(T, E, _counted())


@pytest.mark.parametrize("rows, error, message", [
    (np.zeros((7, 11), np.int64), TypeError, "region 1 list_1: expected a native int32 array"),
    (np.zeros((7, 10), np.int32), ValueError, r"expected shape \(rows, 11\)"),
])
def test_attach_refuses_what_cannot_be_filled_in_place(rows, error, message):
    rs = _counted()
    with pytest.raises(error, match=message):
        rs.attach(1, list_1=rows)


def test_attach_refuses_read_only_arrays_and_unknown_regions():
    rs = _counted()
    frozen = np.zeros((7, 11), np.int32)
    frozen.flags.writeable = False
    with pytest.raises(ValueError, match="read-only"):
        rs.attach(1, list_1=frozen)
    with pytest.raises(ValueError, match="region 3 is not in the region set"):
        rs.attach(3, list_1=np.zeros((1, 11), np.int32))
    with pytest.raises(ValueError, match="region 4 is not in the region set"):
        rs.count_1(4)
    with pytest.raises(ValueError, match="region 5 is not in the region set"):
        rs.reset_counts(regions=[1, 5])


def test_a_list_over_the_input_arrays_is_refused():
    block = np.zeros((E.shape[0] + 7, 20), np.int32)
    block[:E.shape[0], :9] = E
    edges = block[:E.shape[0], :9]
    rs = _counted()
    rs.allocate()
    rs.attach(1, list_1=block[:, 9:])  # beside the edge table in one block: allowed
    kestrom.fill(T, edges, rs)
    np.testing.assert_array_equal(block[:7, 9:], kestrom.enumerate(T, E).lists[1][0])
    rs.reset_counts()
    rs.attach(1, list_1=block[3:, :11])  # over rows 3.. of the edge table
    with pytest.raises(ValueError, match="region 1 list_1 overlaps edges"):
        kestrom.fill(T, edges, rs)
    np.testing.assert_array_equal(edges, E)


def test_the_documented_protocol_works_with_attach_as_with_allocate():
    expected = kestrom.enumerate(T, E, regions=[1, 2], source_id=4)
    rs = _counted()
    for r in (1, 2):  # count, attach, fill: no reset in between
        rs.attach(r, list_1=np.zeros((rs.count_1(r), 11), np.int32),
                  list_2=np.zeros((rs.count_2(r), 11), np.int32, order="F"))
        assert rs.count_1(r) == rs.count_2(r) == 0
    kestrom.fill(T, E, rs, source_id=4)
    for r in (1, 2):
        np.testing.assert_array_equal(rs.list_1(r), expected.lists[r][0])
        np.testing.assert_array_equal(rs.list_2(r), expected.lists[r][1])
    np.testing.assert_array_equal(rs.region_seq, expected.region_seq)


def _allocate(rs):
    rs.allocate()


def _reset(rs):
    rs.reset_counts()


def _attach_region_1(rs):
    rs.attach(1, list_1=np.zeros((7, 11), np.int32), list_2=np.zeros((5, 11), np.int32))


# Calls out of order, and the step each message names.
OUT_OF_ORDER = {
    "count twice": ([kestrom.count], "count: the region set holds the counts of an earlier "
                    "counting pass (region 1's lists are not sized yet); next come allocate() or "
                    "attach()"),
    "count after a partial attach": ([_attach_region_1, kestrom.count], "region 2's lists are not sized"),
    "fill on counts never reset": ([_allocate, _reset, kestrom.count, kestrom.fill],
                                   "fill: region 1 holds the counts of the counting pass (7 list_1 "
                                   "rows, 5 list_2 rows); size its lists with allocate() or attach(1, ...)"),
    "fill with one region attached": ([_allocate, _reset, kestrom.count, _attach_region_1,
                                       kestrom.fill], "fill: region 2 holds the counts"),
    "count after fill": ([_allocate, kestrom.fill, kestrom.count],
                         "count: the region set holds the counts of a filling pass; call reset_counts()"),
    "allocate twice": ([_allocate, _allocate], "allocate: no counting pass since the lists were "
                       "last sized; call count() first"),
}


@pytest.mark.parametrize("case", OUT_OF_ORDER)
def test_a_step_out_of_order_names_the_missing_step(case):
    steps, message = OUT_OF_ORDER[case]
    rs = _counted()
    *before, last = steps
    for step in before:
        step(T, E, rs) if step in (kestrom.count, kestrom.fill) else step(rs)
    total, lists = rs.basis_total, [rs.list_1(1), rs.list_2(2)]
    with pytest.raises(ValueError) as caught:
        last(T, E, rs) if last in (kestrom.count, kestrom.fill) else last(rs)
    assert message in str(caught.value)
    assert rs.basis_total == total and [rs.list_1(1), rs.list_2(2)] == lists


def test_reset_counts_allows_counting_afresh():
    rs = _counted()
    rs.reset_counts()
    kestrom.count(T, E, rs)
    assert rs.count_1(1) == 7  # not 14
    rs.allocate()
    kestrom.fill(T, E, rs)
    assert rs.list_1(1).shape[0] == rs.count_1(1) == 7

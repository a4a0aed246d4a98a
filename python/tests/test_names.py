"""Names a caller uses instead of bare numbers, and what a star import brings."""

import builtins

import numpy as np

import kestrom
from conftest import FIN_EDGES as E
from conftest import FIN_TRIANGLES as T


def test_a_star_import_shadows_no_built_in():
    namespace = {}
    exec("from kestrom import *", namespace)
    assert not set(kestrom.__all__) & set(dir(builtins))
    assert namespace.get("enumerate", builtins.enumerate) is builtins.enumerate
    assert "EDGE" in namespace and "MeshWarning" in namespace


def test_column_names_select_the_columns_they_name():
    result = kestrom.enumerate(T, E, start=10, source_id=7)
    list_1, list_2 = result.lists[2]
    assert (list_1[:, kestrom.LOCAL_INDEX] == np.arange(1, len(list_1) + 1)).all()
    assert (list_1[:, kestrom.SOURCE_ID] == 7).all()
    assert list_1[:, kestrom.GLOBAL_INDEX].min() == 11
    assert (list_1[:, kestrom.REGION_SEQ] == 1).all()
    # Every row's plus and minus triangles and free vertices stand in the
    # edge's row of the edge table.
    for row in np.concatenate([list_1, list_2]):
        cells = list(E[row[kestrom.EDGE] - 1])
        assert cells[1:3] == [row[kestrom.NODE_1], row[kestrom.NODE_2]]
        for tri, vertex in ((kestrom.TRI_PLUS, kestrom.VERTEX_PLUS),
                            (kestrom.TRI_MINUS, kestrom.VERTEX_MINUS)):
            k = cells.index(row[tri], kestrom.FIRST_TRIANGLE)
            assert cells[k + 1] == row[vertex]
    assert kestrom.BASIS_ROW_COLUMNS == list_1.shape[1] == 11
    basis = result.basis
    assert (basis[:, kestrom.BASIS_ROW + kestrom.SOURCE_ID] == 7).all()
    assert set(basis[:, kestrom.BASIS_LIST]) == {1, 2}


def test_triangle_fields_and_face_kinds():
    assert [kestrom.SURFACE_TAG, kestrom.REGION_A, kestrom.REGION_B, kestrom.FACE_KIND,
            kestrom.ACTIVE_A, kestrom.ACTIVE_B] == list(range(6))
    assert (kestrom.FACE_METAL, kestrom.FACE_INTERFACE, kestrom.FACE_METAL_QUIET) == (0, 1, 3)
    assert T[4, kestrom.FACE_KIND] == kestrom.FACE_METAL  # the fin

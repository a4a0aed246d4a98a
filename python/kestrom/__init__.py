"""RWG basis-function lists of every region, over numpy arrays.

For every region, two lists of basis rows: list_1 holds the basis functions
of the region's electric surface currents (on its metal faces and
interfaces), list_2 those of its magnetic surface currents (on its interfaces
only). Each row is 11 int32 columns, named by constants of this module:

    EDGE          the edge number the row was made for
    NODE_1        the edge's first end node (edges column 1)
    NODE_2        the edge's second end node (edges column 2)
    TRI_PLUS      the triangle on the plus side of the basis function
    VERTEX_PLUS   its free vertex, the one not on the edge
    TRI_MINUS     the triangle on the minus side
    VERTEX_MINUS  its free vertex
    LOCAL_INDEX   list_1: the row's own number, from 1; list_2: the region's
                  count_1 when the row was written
    GLOBAL_INDEX  the basis function's global number; rows of different
                  regions that share it are one basis function
    SOURCE_ID     the source_id given to the filling pass
    REGION_SEQ    the region's sequence number when the row was written

The counting pass, the lists sized from the counts and the filling pass run
in C++ over the caller's own arrays, with the GIL released:

    result = kestrom.enumerate(triangles, edges)
    list_1, list_2 = result.lists[1]
    numbers = list_1[:, kestrom.GLOBAL_INDEX]

triangles is an integer (T, 6) array, row t - 1 holding triangle t's six
fields (SURFACE_TAG, REGION_A, REGION_B, FACE_KIND, ACTIVE_A, ACTIVE_B; face
kinds FACE_METAL 0, FACE_INTERFACE 1, FACE_METAL_QUIET 3); edges an integer
(E, C) array with C >= 3, row e - 1 holding edge e (TRI_COUNT, node_1,
node_2, then from FIRST_TRIANGLE each triangle and its free vertex). Native
int32 arrays are used in place, whatever their strides.

From a Gmsh model, by the same rules as the kestrom program:

    model = kestrom.prepare("model.msh")
    result = model.enumerate()
    report = model.check(80e6, materials={1: 4 - 0.1j})   # fit for the frequency?

From a surface mesh, each closed solid of an STL (or group of triangles) a
body, the regions found from the shells:

    model = kestrom.prepare("bodies.stl")
    model = kestrom.prepare_surface(nodes, triangles, groups, names)

The step-by-step protocol, for callers who keep their own lists; a call out
of this order is a ValueError that names the missing step:

    rs = kestrom.RegionSet([0, 1, 2])
    kestrom.count(triangles, edges, rs)
    rs.allocate()                     # or rs.attach(r, list_1=a, list_2=b) for each r
    kestrom.fill(triangles, edges, rs, source_id=1)
"""

from typing import Any, Dict, Iterable, List, Optional

import warnings as _warnings

import numpy as _np
import numpy.typing as _npt

from . import _kestrom
from ._arrays import as_edge_order as _as_edge_order
from ._arrays import as_edges as _as_edges
from ._arrays import as_triangles as _as_triangles
from ._model import (CheckRegion, CheckReport, CheckSurface, Model, ModelError, ModelWarning,
                     RegionEntry, parse_material, prepare)
from ._odd_values import odd_value_messages as _odd_value_messages
from ._result import Incidence, Result
from ._surface import prepare_surface

from ._kestrom import (ACTIVE_A, ACTIVE_B, BASIS_ROW_COLUMNS, EDGE, FACE_INTERFACE, FACE_KIND,
                       FACE_METAL, FACE_METAL_QUIET, FIRST_TRIANGLE, GLOBAL_INDEX, LOCAL_INDEX,
                       NODE_1, NODE_2, REGION_A, REGION_B, REGION_SEQ, SOURCE_ID, SURFACE_TAG,
                       TRI_COUNT, TRI_MINUS, TRI_PLUS, VERTEX_MINUS, VERTEX_PLUS)

__version__ = _kestrom.version

RegionSet = _kestrom.RegionSet
Warned = Dict[str, List[int]]

# Columns of Result.basis (the program's basis.npy): the region and the list
# (1 or 2), then the 11 columns of the row, row column c at BASIS_ROW + c.
BASIS_REGION = 0
BASIS_LIST = 1
BASIS_ROW = 2

# enumerate is reached as kestrom.enumerate: a star import must not replace
# the built-in of that name.
__all__ = ["__version__", "count", "fill", "prepare", "prepare_surface", "hilbert_order",
           "RegionSet", "Result", "Incidence", "Model",
           "ModelError", "ModelWarning", "MeshWarning", "parse_material",
           "CheckReport", "CheckRegion", "CheckSurface", "RegionEntry",
           "EDGE", "NODE_1", "NODE_2", "TRI_PLUS", "VERTEX_PLUS", "TRI_MINUS", "VERTEX_MINUS",
           "LOCAL_INDEX", "GLOBAL_INDEX", "SOURCE_ID", "REGION_SEQ", "BASIS_ROW_COLUMNS",
           "SURFACE_TAG", "REGION_A", "REGION_B", "FACE_KIND", "ACTIVE_A", "ACTIVE_B",
           "FACE_METAL", "FACE_INTERFACE", "FACE_METAL_QUIET", "TRI_COUNT", "FIRST_TRIANGLE",
           "BASIS_REGION", "BASIS_LIST", "BASIS_ROW"]


class MeshWarning(UserWarning):
    """A two-triangle situation that the library reports (a superfluous metal
    face or a redundant interface), or triangle values that no caller means (a
    face_kind other than 0, 1 and 3, a side flag other than 0 and 1). One per
    kind and call, with the count and the first edges or triangle rows; the
    full lists of warned edges are in Result.warnings."""


_WARNING_TEXT = {
    "superfluous_metal": "a superfluous metal face (a plain metal face beside an interface "
                         "with one side active)",
    "redundant_interface": "a redundant interface (an interface with the same region on "
                           "both sides)",
}
_EDGES_SHOWN = 10


def _warn_odd_values(triangles: Any, call: str, edges: Any = None) -> None:
    for message in _odd_value_messages(triangles, edges):
        _warnings.warn(f"kestrom.{call}: {message}", MeshWarning, stacklevel=3)


def _warn(found: Warned, call: str) -> None:
    for kind, edges in found.items():
        if not edges:
            continue
        shown = ", ".join(str(e) for e in edges[:_EDGES_SHOWN])
        more = ", ..." if len(edges) > _EDGES_SHOWN else ""
        _warnings.warn(f"kestrom.{call}: {len(edges)} edge{'s' if len(edges) > 1 else ''} "
                       f"with {_WARNING_TEXT[kind]}: {shown}{more}", MeshWarning, stacklevel=3)


def _require_region_set(region_set: Any, call: str) -> None:
    if not isinstance(region_set, RegionSet):
        raise TypeError(f"{call}: region_set: expected a kestrom.RegionSet, got "
                        f"{type(region_set).__name__}")


def _refuse_lists_over_inputs(region_set: RegionSet, *inputs: Any) -> None:
    """A list that overlaps an input would rewrite the mesh under the pass."""
    for region in region_set.regions:
        for name, rows in (("list_1", region_set.list_1(region)),
                           ("list_2", region_set.list_2(region))):
            if rows is None:
                continue
            for given, array in zip(("triangles", "edges", "edge_order"), inputs):
                if array is not None and _np.may_share_memory(rows, array) and \
                        _np.shares_memory(rows, array):
                    raise ValueError(f"fill: region {region} {name} overlaps {given}")


def enumerate(triangles: _npt.ArrayLike, edges: _npt.ArrayLike,
              regions: Optional[Iterable[int]] = None, start: int = 0, source_id: int = 1,
              edge_order: Optional[_npt.ArrayLike] = None,
              nodes: Optional[_npt.ArrayLike] = None) -> Result:
    """Every region's basis lists: counting pass, lists sized from the counts,
    filling pass. result.lists[r] is (list_1, list_2): the rows of region r's
    electric and of its magnetic currents, 11 columns each (see help(kestrom)).

    regions: the region numbers to build lists for (default: region 0 and
    every region that a triangle names). start: basis_total before the pass.
    source_id: column 9 of every row. edge_order: the edge numbers both passes
    take, in that order (default 1..E; hilbert_order() gives one that
    numbers nearby basis functions nearby). nodes: (N, 4) tag, x, y, z,
    kept for result.unknowns(). Returns a Result.
    """
    triangles, edges = _as_triangles(triangles), _as_edges(edges)
    edge_order = _as_edge_order(edge_order)
    region_set, found, junctions = _kestrom.enumerate(triangles, edges, regions, start,
                                                      source_id, edge_order)
    _warn_odd_values(triangles, "enumerate", edges)
    _warn(found, "enumerate")
    return Result(region_set, found, junctions, (triangles, edges, edge_order), start=start,
                  nodes=nodes)


def hilbert_order(edges: Any, nodes: Any) -> Any:
    """The edge numbers 1..E along a Hilbert curve through the edges'
    midpoints, an int32 (E,) array for edge_order: the global numbers of
    nearby basis functions are then nearby. nodes: (N, 4) tag, x, y, z by
    ascending tag (Model.nodes)."""
    edges = _as_edges(edges)
    nodes = _np.asarray(nodes, dtype=_np.float64)
    if nodes.ndim != 2 or nodes.shape[1] != 4:
        raise ValueError(f"hilbert_order: nodes must be an (N, 4) array, not of shape {nodes.shape}")
    return _kestrom.hilbert_edge_order(_np.ascontiguousarray(edges, dtype=_np.int32),
                                       nodes[:, 0].astype(_np.int64), nodes[:, 1:4])


def count(triangles: _npt.ArrayLike, edges: _npt.ArrayLike, region_set: RegionSet,
          edge_order: Optional[_npt.ArrayLike] = None) -> Warned:
    """Counting pass: raises the region set's counts from 0 (a fresh set, or
    after reset_counts()). Returns the warned edges by kind."""
    _require_region_set(region_set, "count")
    triangles = _as_triangles(triangles)
    found = _kestrom.count(triangles, _as_edges(edges), region_set, _as_edge_order(edge_order))
    _warn_odd_values(triangles, "count")
    _warn(found, "count")
    return found


def fill(triangles: _npt.ArrayLike, edges: _npt.ArrayLike, region_set: RegionSet, source_id: int = 1,
         edge_order: Optional[_npt.ArrayLike] = None) -> Warned:
    """Filling pass into the region set's lists (sized by allocate() or
    attach() after count()), numbering on from its basis_total. Every list is first checked to have room for the rows the
    pass writes; a short one is a ValueError and nothing is written. Returns
    the warned edges by kind."""
    _require_region_set(region_set, "fill")
    triangles, edges = _as_triangles(triangles), _as_edges(edges)
    edge_order = _as_edge_order(edge_order)
    _refuse_lists_over_inputs(region_set, triangles, edges, edge_order)
    found = _kestrom.fill(triangles, edges, region_set, source_id, edge_order)
    _warn_odd_values(triangles, "fill", edges)
    _warn(found, "fill")
    return found

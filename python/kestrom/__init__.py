"""RWG basis-function lists of every region, over numpy arrays.

The counting pass, the lists sized from the counts and the filling pass run
in C++ over the caller's own arrays, with the GIL released:

    result = kestrom.enumerate(triangles, edges)
    list_1, list_2 = result.lists[1]

triangles is an integer (T, 6) array, row t - 1 holding triangle t's six
fields (surface_tag, region_a, region_b, face_kind, active_a, active_b);
edges an integer (E, C) array with C >= 3, row e - 1 holding edge e
(tri_count, node_1, node_2, then each triangle and its free vertex). Native
int32 arrays are used in place, whatever their strides.

From a Gmsh model, by the same rules as the kestrom program:

    model = kestrom.prepare("model.msh")
    result = model.enumerate()
    report = model.check(80e6, materials={1: 4 - 0.1j})   # fit for the frequency?

The step-by-step protocol, for callers who keep their own lists:

    rs = kestrom.RegionSet([0, 1, 2])
    kestrom.count(triangles, edges, rs)
    rs.allocate()                     # or rs.attach(r, list_1=a, list_2=b)
    kestrom.fill(triangles, edges, rs, source_id=1)
"""

import warnings as _warnings

import numpy as _np

from . import _kestrom
from ._arrays import as_edge_order as _as_edge_order
from ._arrays import as_edges as _as_edges
from ._arrays import as_triangles as _as_triangles
from ._model import Model, ModelError, parse_material, prepare
from ._result import Result

__version__ = _kestrom.version

RegionSet = _kestrom.RegionSet

__all__ = ["__version__", "enumerate", "count", "fill", "prepare", "RegionSet", "Result",
           "Model", "ModelError", "MeshWarning", "parse_material"]


class MeshWarning(UserWarning):
    """A two-triangle situation that the library reports: a superfluous metal
    face or a redundant interface. One per kind and call, with the count and
    the first edges; the full lists are in Result.warnings."""


_WARNING_TEXT = {
    "superfluous_metal": "a superfluous metal face (a plain metal face beside an interface "
                         "with one side active)",
    "redundant_interface": "a redundant interface (an interface with the same region on "
                           "both sides)",
}
_EDGES_SHOWN = 10


def _warn(found, call):
    for kind, edges in found.items():
        if not edges:
            continue
        shown = ", ".join(str(e) for e in edges[:_EDGES_SHOWN])
        more = ", ..." if len(edges) > _EDGES_SHOWN else ""
        _warnings.warn(f"kestrom.{call}: {len(edges)} edge{'s' if len(edges) > 1 else ''} "
                       f"with {_WARNING_TEXT[kind]}: {shown}{more}", MeshWarning, stacklevel=3)


def _refuse_lists_over_inputs(region_set, *inputs):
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


def enumerate(triangles, edges, regions=None, start=0, source_id=1, edge_order=None):
    """Every region's basis lists: counting pass, lists sized from the counts,
    filling pass.

    regions: the region numbers to build lists for (default: region 0 and
    every region that a triangle names). start: basis_total before the pass.
    source_id: column 9 of every row. edge_order: the edge numbers both passes
    take, in that order (default 1..E). Returns a Result.
    """
    triangles, edges = _as_triangles(triangles), _as_edges(edges)
    edge_order = _as_edge_order(edge_order)
    if regions is not None:
        regions = list(regions)
    region_set, found = _kestrom.enumerate(triangles, edges, regions, start, source_id,
                                           edge_order)
    _warn(found, "enumerate")
    return Result(region_set, found, triangles, edges, edge_order)


def count(triangles, edges, region_set, edge_order=None):
    """Counting pass: raises the region set's counts from where they stand.
    Returns the warned edges by kind."""
    found = _kestrom.count(_as_triangles(triangles), _as_edges(edges), region_set,
                           _as_edge_order(edge_order))
    _warn(found, "count")
    return found


def fill(triangles, edges, region_set, source_id=1, edge_order=None):
    """Filling pass into the region set's lists, numbering on from its
    basis_total. Every list is first checked to have room for the rows the
    pass writes; a short one is a ValueError and nothing is written. Returns
    the warned edges by kind."""
    triangles, edges = _as_triangles(triangles), _as_edges(edges)
    edge_order = _as_edge_order(edge_order)
    _refuse_lists_over_inputs(region_set, triangles, edges, edge_order)
    found = _kestrom.fill(triangles, edges, region_set, source_id, edge_order)
    _warn(found, "fill")
    return found

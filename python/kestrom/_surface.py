"""A surface mesh from arrays: nodes, triangles and a group per triangle, with
the regions found from the closed groups by the kestrom program's rules."""

import os
import re
import tempfile
from typing import Any, Callable, Iterable, List, Optional, Sequence, Union

import numpy as np
import numpy.typing as npt

from ._model import Model, _prepare


_FACET = ("facet normal 0 0 0\nouter loop\n" + "vertex %.17g %.17g %.17g\n" * 3 +
          "endloop\nendfacet\n")


def prepare_surface(nodes: Any, triangles: Any, groups: Any = None,
                    names: Optional[Sequence[str]] = None, metal: Union[str, Iterable[str]] = (),
                    inactive: Iterable[int] = (), merge_tolerance: Optional[float] = None) -> Model:
    """Prepares a surface mesh given as arrays, as prepare() does an STL file.

    nodes: (N, 3) coordinates. triangles: (T, 3) node indices from 0.
    groups: a group number per triangle, from 0 (all 0 when not given).
    names: each group's name, "" for a group without one (which is split
    into its separate shells, named "1", "2", ...); not given, every group
    is unnamed. Groups are taken in the order they first appear among the
    triangles, so closed groups become regions 1, 2, ... in that order.
    metal, inactive, merge_tolerance: as for prepare(). For example, from a
    mesh that meshio has read:

        mesh = meshio.read("part.stl")
        model = kestrom.prepare_surface(mesh.points, mesh.cells_dict["triangle"])

    Raises ValueError for arrays of the wrong shape, a node index out of
    range, a group without a name entry or a name that holds a line break,
    and ModelError where prepare() would.
    """
    xyz = np.asarray(nodes, dtype=np.float64)
    tri = np.asarray(triangles)
    if xyz.ndim != 2 or xyz.shape[1] != 3:
        raise ValueError(f"nodes: expected an (N, 3) array, got shape {xyz.shape}")
    if tri.ndim != 2 or tri.shape[1] != 3 or not np.issubdtype(tri.dtype, np.integer):
        raise ValueError(f"triangles: expected an (T, 3) integer array, got shape {tri.shape} of {tri.dtype}")
    if len(tri) == 0:
        raise ValueError("triangles: the surface mesh holds no triangles")
    if tri.min() < 0 or tri.max() >= len(xyz):
        raise ValueError(f"triangles: node indices run from 0 to {len(xyz) - 1}")
    group = np.zeros(len(tri), dtype=np.int64) if groups is None else np.asarray(groups)
    if group.shape != (len(tri),) or not np.issubdtype(group.dtype, np.integer):
        raise ValueError(f"groups: expected one integer per triangle, {len(tri)} in all")
    if group.min() < 0:
        raise ValueError("groups: group numbers run from 0")
    labels = [""] * (int(group.max()) + 1) if names is None else [str(n) for n in names]
    if group.max() >= len(labels):
        raise ValueError(f"groups: group {int(group.max())} has no entry in names")
    for name in labels:
        if "\n" in name or "\r" in name or name != name.strip():
            raise ValueError(f"names: {name!r}: a name holds no line break and no surrounding blanks")
    if not np.isfinite(xyz[np.unique(tri)]).all():
        bad = int(np.argwhere(~np.isfinite(xyz))[0][0])
        raise ValueError(f"nodes: node {bad} has a coordinate that is not a finite number")

    # Written as an ASCII STL in full precision, one solid per group in the
    # order the groups first appear, and read by the program's own rules.
    _, first = np.unique(group, return_index=True)
    order = group[np.sort(first)]
    in_file = [np.flatnonzero(group == g) for g in order]
    with tempfile.TemporaryDirectory(prefix="kestrom-") as scratch:
        path = os.path.join(scratch, "surface.stl")
        with open(path, "w", encoding="utf-8") as f:
            for g in order:
                f.write(f"solid {labels[int(g)]}\n")
                corners = xyz[tri[group == g]].reshape(-1, 9)
                for piece in range(0, len(corners), 65536):  # 17 digits give a double back
                    block = corners[piece:piece + 65536]
                    f.write(_FACET * len(block) % tuple(block.ravel().tolist()))
                f.write(f"endsolid {labels[int(g)]}\n")
        model = _prepare(path, metal, inactive, None, 0, merge_tolerance, "table", None, None,
                         False, _places_in_arrays(path, in_file))
    model.path = "the surface arrays"
    return model


def _places_in_arrays(path: str, in_file: List[npt.NDArray[np.intp]]) -> Callable[[str], str]:
    """Rewords the places in the STL written at path (a facet at a line) as
    the caller's triangles, in_file holding each solid's triangle indices in
    the file's order: a solid is a line, its facets 7 each, and its end one."""
    starts = []
    line = 1
    for solid in in_file:
        starts.append(line + 1)  # the solid's first facet
        line += 2 + 7 * len(solid)
    facet = re.compile(re.escape(path) + r", facet at line (\d+)")

    def triangle(found: "re.Match[str]") -> str:
        at = int(found.group(1))
        for solid, start in zip(in_file, starts):
            k, off = divmod(at - start, 7)
            if off == 0 and 0 <= k < len(solid):
                return f"triangles[{int(solid[k])}]"
        return "the surface arrays"

    return lambda words: facet.sub(triangle, words).replace(path, "the surface arrays")

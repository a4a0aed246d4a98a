"""Turning the caller's arrays into what the passes read, copying only when needed."""

from typing import Any, Optional, Tuple

import numpy as np
import numpy.typing as npt

_INT32 = np.dtype(np.int32)
_INT32_MIN = int(np.iinfo(np.int32).min)
_INT32_MAX = int(np.iinfo(np.int32).max)


def _integer_array(given: Any, name: str) -> npt.NDArray[Any]:
    a = np.asarray(given)
    if a.size == 0 and not isinstance(given, np.ndarray):
        a = a.astype(_INT32)  # an empty list has no integer type of its own
    if a.dtype.kind == "b" or a.dtype.kind not in "iu":
        raise TypeError(f"{name}: expected an integer array, got dtype {a.dtype}")
    return a


def _first_outside_int32(a: npt.NDArray[Any]) -> Optional[Tuple[int, ...]]:
    """Index of the first value that int32 cannot hold, or None."""
    info = np.iinfo(a.dtype)
    if info.min >= _INT32_MIN and info.max <= _INT32_MAX:
        return None
    outside = a > _INT32_MAX
    if info.min < _INT32_MIN:
        outside |= a < _INT32_MIN
    if not outside.any():
        return None
    return tuple(int(i) for i in np.argwhere(outside)[0])


def _converted(a: npt.NDArray[Any], name: str, order: Any) -> npt.NDArray[Any]:
    where = _first_outside_int32(a)
    if where is not None:
        place = ", ".join(f"{axis} {i}" for axis, i in zip(("row", "column"), where))
        if a.ndim == 1:
            place = f"element {where[0]}"
        raise ValueError(f"{name}: {place}: {a[where]} does not fit in int32")
    return a.astype(_INT32, order=order)


def as_triangles(triangles: Any) -> npt.NDArray[Any]:
    """triangles as a native int32 (T, 6) array whose fields are 4 bytes apart.

    A native int32 array with such rows is used as it is; one in another layout
    (Fortran order, say) is gathered once; any other integer array is converted
    once, when all its values fit.
    """
    a = _integer_array(triangles, "triangles")
    if a.dtype != _INT32 or not a.dtype.isnative:
        return _converted(a, "triangles", "C")
    if a.ndim == 2 and a.shape[0] > 0 and a.strides[1] != 4:
        return np.ascontiguousarray(a)
    return a


def as_edges(edges: Any) -> npt.NDArray[Any]:
    """edges as a native int32 array; any strides are used as they are."""
    a = _integer_array(edges, "edges")
    if a.dtype != _INT32 or not a.dtype.isnative:
        return _converted(a, "edges", "K")
    return a


def as_edge_order(edge_order: Any) -> Optional[npt.NDArray[Any]]:
    """edge_order as a contiguous int32 array, or None for 1..E."""
    if edge_order is None:
        return None
    a = _integer_array(edge_order, "edge_order")
    if a.ndim != 1:
        raise ValueError(f"edge_order: expected a sequence of edge numbers, got shape {a.shape}")
    if a.dtype != _INT32 or not a.dtype.isnative:
        return _converted(a, "edge_order", "C")
    return np.ascontiguousarray(a)

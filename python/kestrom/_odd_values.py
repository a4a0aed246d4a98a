"""Values that the routines define but no caller means: a face_kind other
than 0, 1 and 3, a side flag other than 0 and 1, a node number below 1 in
the edge table. The library takes them as it always has; the module says
where they are."""

from typing import Any, List, Optional

import numpy.typing as npt

from . import _kestrom

_ROWS_SHOWN = 10

# kind: (what, the values meant, what the routines make of the others)
_KINDS = {
    "face_kind": ("a face_kind", "0, 1 and 3",
                  "at a two-triangle edge it makes the edge contribute nothing, at a junction "
                  "it is taken as an interface (1)"),
    "side_flag": ("a side flag (active_a or active_b)", "0 and 1",
                  "at a two-triangle edge it makes the edge contribute nothing, at a junction "
                  "it is taken as active (1)"),
}


def odd_value_messages(triangles: npt.NDArray[Any],
                       edges: Optional[npt.NDArray[Any]] = None) -> List[str]:
    """One message per kind of value found in the (T, 6) int32 triangles, and
    in the node columns of the edges when given: how many triangles or edges
    carry it and the first row numbers."""
    found = _kestrom.odd_values(triangles, _ROWS_SHOWN, edges)
    messages = []
    for kind, (what, meant, effect) in _KINDS.items():
        count, rows = found[kind]
        if count == 0:
            continue
        shown = ", ".join(str(r) for r in rows)
        more = ", ..." if count > len(rows) else ""
        s = "s" if count > 1 else ""
        messages.append(f"{count} triangle{s} with {what} other than {meant} "
                        f"(triangles row{s} {shown}{more}): {effect}")
    count, rows = found["node"]
    if count:
        shown = ", ".join(str(r) for r in rows)
        more = ", ..." if count > len(rows) else ""
        s = "s" if count > 1 else ""
        messages.append(f"{count} edge{s} naming a node number below 1 in columns NODE_1, "
                        f"NODE_2 or a free vertex (edges row{s} {shown}{more}): the rows take "
                        f"node numbers as they are, and this library's numbers count from 1")
    return messages

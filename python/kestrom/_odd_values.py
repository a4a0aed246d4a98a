"""Triangle values that the routines define but no caller means: a face_kind
other than 0, 1 and 3, a side flag other than 0 and 1. The library takes them
as it always has; the module says where they are."""

from typing import Any, List

import numpy as np
import numpy.typing as npt

from ._kestrom import ACTIVE_A, ACTIVE_B, FACE_INTERFACE, FACE_KIND, FACE_METAL, FACE_METAL_QUIET

_ROWS_SHOWN = 10

# (what, columns, the values meant, what the routines make of the others)
_CHECKS = (
    ("a face_kind", (FACE_KIND,), (FACE_METAL, FACE_INTERFACE, FACE_METAL_QUIET), "0, 1 and 3",
     "at a two-triangle edge it makes the edge contribute nothing, at a junction it is "
     "taken as an interface (1)"),
    ("a side flag (active_a or active_b)", (ACTIVE_A, ACTIVE_B), (0, 1), "0 and 1",
     "at a two-triangle edge it makes the edge contribute nothing, at a junction it is "
     "taken as active (1)"),
)


def odd_value_messages(triangles: npt.NDArray[Any]) -> List[str]:
    """One message per kind of value found in the (T, 6) int32 triangles:
    how many triangles carry it and the first row numbers."""
    messages: List[str] = []
    for what, columns, meant, meant_text, effect in _CHECKS:
        odd = np.zeros(triangles.shape[0], dtype=bool)
        for c in columns:
            values = triangles[:, c]
            bad = values != meant[0]
            for v in meant[1:]:
                bad &= values != v
            odd |= bad
        rows = np.flatnonzero(odd)
        if rows.size == 0:
            continue
        shown = ", ".join(str(r) for r in rows[:_ROWS_SHOWN])
        more = ", ..." if rows.size > _ROWS_SHOWN else ""
        s = "s" if rows.size > 1 else ""
        messages.append(f"{rows.size} triangle{s} with {what} other than {meant_text} "
                        f"(triangles row{s} {shown}{more}): {effect}")
    return messages

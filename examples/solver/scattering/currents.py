"""The solved surface currents as a Gmsh view: |J| and |M| on every triangle.

Region r's electric current J_r = sum c_g f_row over its list_1 rows, its
magnetic current M_r the same over its list_2 rows (assemble.py). An RWG
function is linear on each of its triangles, so the current is too: it is
evaluated at the three corners of each triangle, and its magnitude there is
what the view shows, Gmsh interpolating between the corners. Each region's
J and M are a view of their own, over the sides of the triangles that face
that region; a metal face bounding two regions shows in both.
"""

import numpy as np


def corner_currents(functions, coefficients, geometry):
    """The current of these functions with these coefficients (by global
    unknown) at the corners of the triangles they lie on: (triangles, the
    (t, 3, 3) complex vectors at the corners), triangles counting from 0."""
    if not functions.count:
        return np.zeros(0, np.int64), np.zeros((0, 3, 3), complex)
    tris, where = np.unique(functions.tri, return_inverse=True)
    c = coefficients[functions.unknown][functions.row] * functions.coef
    corners = geometry.vertices[functions.tri]                         # (halves, 3, 3)
    values = c[:, None, None] * (corners - functions.vertex[:, None, :])
    at = np.zeros((len(tris), 3, 3), complex)
    np.add.at(at, where, values)
    return tris, at


def view_text(name, triangles, corner_values, geometry):
    """One Gmsh list-format view: a scalar triangle (ST) per triangle with
    the magnitudes at its corners."""
    magnitude = np.linalg.norm(corner_values, axis=2)                   # (t, 3)
    lines = [f'View "{name}" {{']
    for t, m in zip(triangles, magnitude):
        v = geometry.vertices[t].ravel()
        lines.append("ST(" + ",".join(f"{x:.9g}" for x in v) + "){" +
                     ",".join(f"{x:.6g}" for x in m) + "};")
    lines.append("};")
    return "\n".join(lines) + "\n"


def currents_view(per_region, geometry):
    """The text of the file: for each region, in order, views
    "J_region_R (A/m)" and, where the region has magnetic currents,
    "M_region_R (V/m)". per_region: {region: (electric Functions,
    magnetic Functions, coefficients)}. All views share one colour range,
    J and M apart, so that regions compare at a glance."""
    parts, peaks = [], {"J": 0.0, "M": 0.0}
    for region, (electric, magnetic, c) in per_region.items():
        for kind, functions, unit in (("J", electric, "A/m"), ("M", magnetic, "V/m")):
            tris, at = corner_currents(functions, c, geometry)
            if not len(tris):
                continue
            peaks[kind] = max(peaks[kind], float(np.linalg.norm(at, axis=2).max()))
            parts.append((kind, view_text(f"{kind}_region_{region} ({unit})", tris, at, geometry)))
    text = "// |J| and |M| of the solved currents, at the corners of each triangle.\n"
    options = []
    for i, (kind, view) in enumerate(parts):
        text += view
        back = len(parts) - i
        options += [f"View[PostProcessing.NbViews - {back}].RangeType = 2;",
                    f"View[PostProcessing.NbViews - {back}].CustomMin = 0;",
                    f"View[PostProcessing.NbViews - {back}].CustomMax = {peaks[kind]:.6g};",
                    f"View[PostProcessing.NbViews - {back}].Visible = {1 if i == 0 else 0};"]
    return text + "\n".join(options) + ("\n" if options else "")

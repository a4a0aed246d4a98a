#!/usr/bin/env python3
"""Remakes docs/hilbert_order.png: the dielectric sphere of the bundled
models, each triangle coloured by the lowest global number of the basis
functions on it, numbered in the edge table's order and along the Hilbert
curve.

    PYTHONPATH=build/python python3 docs/render-hilbert-order.py
"""

import os

import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
from mpl_toolkits.mplot3d.art3d import Poly3DCollection  # noqa: E402

import kestrom  # noqa: E402

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
path = os.path.join(root, "examples", "models", "dielectric_sphere.msh")

fig = plt.figure(figsize=(10, 5.2), dpi=100)
for panel, (order, title) in enumerate((("table", "edge-table order (default)"),
                                        ("hilbert", "--order hilbert"))):
    model = kestrom.prepare(path, order=order)
    result = model.enumerate()
    incidence = result.incidence()[0]          # region 0, outside the sphere
    per_triangle = np.diff(incidence.offsets)
    triangle = np.repeat(np.arange(len(per_triangle)), per_triangle)
    lowest = np.full(len(per_triangle), np.inf)
    np.minimum.at(lowest, triangle, incidence.numbers)
    xyz = {int(n[0]): n[1:4] for n in model.nodes}
    corners = np.array([[xyz[int(t)] for t in tri] for tri in model.triangle_nodes])
    ax = fig.add_subplot(1, 2, panel + 1, projection="3d")
    faces = Poly3DCollection(corners, cmap="turbo", edgecolor="none", antialiased=False)
    faces.set_array(lowest)
    ax.add_collection3d(faces)
    reach = np.abs(corners).max() * 0.62
    ax.set_xlim(-reach, reach), ax.set_ylim(-reach, reach), ax.set_zlim(-reach, reach)
    ax.set_box_aspect((1, 1, 1))
    ax.view_init(elev=25, azim=35)
    ax.set_axis_off()
    ax.set_title(title, fontsize=11)
    fig.colorbar(faces, ax=ax, shrink=0.6, label="lowest global number on the triangle")
fig.suptitle(f"{os.path.basename(path)}: {result.basis_total} basis functions", fontsize=11)
fig.tight_layout()
fig.savefig(os.path.join(root, "docs", "hilbert_order.png"))

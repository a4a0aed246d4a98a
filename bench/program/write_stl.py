#!/usr/bin/env python3
"""Writes the model that the kestrom program prepared into FOLDER (its
--prepare-only output) as a binary STL of one unnamed body, the way a CAD
program exports a single part: float32 corners, every facet on its own.
    write_stl.py FOLDER OUT.stl"""
import sys

import numpy as np

folder, out = sys.argv[1], sys.argv[2]
nodes = np.load(f"{folder}/nodes.npy")
corners = np.load(f"{folder}/triangle_nodes.npy")
row_of = np.empty(int(nodes[:, 0].max()) + 1, dtype=np.int64)
row_of[nodes[:, 0].astype(np.int64)] = np.arange(len(nodes))
xyz = nodes[row_of[corners], 1:]  # (T, 3, 3)
facets = np.zeros(len(corners), dtype=[("normal", "<f4", 3), ("corners", "<f4", (3, 3)), ("attribute", "<u2")])
facets["corners"] = xyz
with open(out, "wb") as f:
    f.write(b"one body, written by the benchmark".ljust(80))
    f.write(np.uint32(len(facets)).tobytes())
    f.write(facets.tobytes())

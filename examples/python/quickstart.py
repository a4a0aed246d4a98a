#!/usr/bin/python3
"""From the bundled combined model to every region's basis lists, in Python.

    quickstart.py [MODEL] [OUTPUT_FOLDER]

Prepares the model (by default examples/models/combined.msh), enumerates
every region's lists, prints their counts and saves each list with
numpy.save as OUTPUT_FOLDER/region_<r>_list_<k>.npy (by default
out/quickstart, beside the program's out/combined).
"""
import os
import sys

import numpy as np

import kestrom

here = os.path.dirname(os.path.abspath(__file__))
model_path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "models", "combined.msh")
out_dir = sys.argv[2] if len(sys.argv) > 2 else os.path.join("out", "quickstart")

model = kestrom.prepare(model_path)
result = model.enumerate()

print(f"{model.triangles.shape[0]} triangles, {model.edges.shape[0]} edges, "
      f"{result.basis_total} basis functions")
print(f"{'region':>6}  {'name':<12}  {'list_1':>7}  {'list_2':>7}")
names = {r["region"]: r.get("name", "") for r in model.regions}
os.makedirs(out_dir, exist_ok=True)
for region, (list_1, list_2) in result.lists.items():
    print(f"{region:>6}  {names.get(region, ''):<12}  {len(list_1):>7}  {len(list_2):>7}")
    np.save(os.path.join(out_dir, f"region_{region}_list_1.npy"), list_1)
    np.save(os.path.join(out_dir, f"region_{region}_list_2.npy"), list_2)

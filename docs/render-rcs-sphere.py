#!/usr/bin/env python3
"""Remakes docs/rcs_sphere.png: the solver on the dielectric sphere of its
tests (eps = 4, radius 1 m, k0 a = 1) against the Mie series, both planes.

    PYTHONPATH=build/python:examples/solver python3 docs/render-rcs-sphere.py

(the kestrom package as built, and the solver's package scattering).
"""

import math
import os

import numpy as np

from scattering import mie, scatter

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
model = os.path.join(root, "examples", "solver", "tests", "models", "dielectric_sphere.msh")
frequency = 299792458.0 / (2 * math.pi)          # k0 = 1 per metre
results = scatter.solve(model, frequency, [(1, 4 + 0j, 1 + 0j)])
e, h = mie.bistatic_rcs(1.0, 1.0, np.radians(results["theta_deg"]), eps=4)
scatter.plot(os.path.join(root, "docs", "rcs_sphere.png"), results,
             reference=("Mie series", e, h))

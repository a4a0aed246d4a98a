"""The models of the solver's tests, and one solve per case shared by them.
The package scattering is imported from the folder above (pytest.ini)."""

import functools
import os

from scattering import scatter

HERE = os.path.dirname(os.path.abspath(__file__))
SOLVER = os.path.dirname(HERE)
MODELS = os.path.join(HERE, "models")
EXAMPLE_MODELS = os.path.join(os.path.dirname(SOLVER), "models")

C0 = 299792458.0
KA_ONE_HZ = C0 / (2 * 3.141592653589793)   # k0 = 1 per metre
K_TWO_HZ = 2 * KA_ONE_HZ                   # k0 = 2 per metre


@functools.lru_cache(maxsize=None)
def solved(path, frequency, materials=()):
    """One solve per model, frequency and materials, shared by the tests."""
    return scatter.solve(path, frequency, list(materials))

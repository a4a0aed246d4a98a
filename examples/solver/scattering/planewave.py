"""The incident plane wave: along +z, E along +x at 1 V/m, in region 0.

    E_inc = x e^{-jkz},  H_inc = y e^{-jkz} / eta     (time convention e^{jwt})
"""

import numpy as np

from .quadrature import SEVEN_POINT


def tested(functions, geometry, k, eta, rule=SEVEN_POINT):
    """<f, E_inc> and <f, H_inc> for every function: two (n,) arrays."""
    fw, at = functions.values(geometry, rule)                  # (2n, q, 3)
    phase = np.exp(-1j * k * at[..., 2])
    e = np.einsum("hq,hq->h", fw[..., 0], phase)
    h = np.einsum("hq,hq->h", fw[..., 1], phase) / eta
    n = functions.count
    return e[:n] + e[n:], h[:n] + h[n:]

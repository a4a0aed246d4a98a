"""The global system, assembled region by region from each region's own rows.

How the rows map onto the formulation (time convention e^{jwt}):

- Region r's electric current is J_r = sum c_g f_row over its list_1 rows,
  its magnetic current M_r = sum c_g f_row over its list_2 rows; g is the
  row's global_index (column 8) and f_row the RWG function of the row's plus
  and minus triangles as they stand in that row (columns 3 to 6).
- The field in region r is what J_r and M_r radiate with k_r and eta_r
  (plus the incident wave in region 0):
      E_r = E_inc + L_r J_r - K_r M_r,   H_r = H_inc + K_r J_r + L_r M_r / eta_r^2.
- Every list_1 row of region r tests E_r, every list_2 row tests -H_r (the
  sign makes Z symmetric), and the tested fields are added at the row's
  global unknown. On an interface the
  two regions' rows of one unknown have their triangles exchanged, so this
  sum is the continuity of tangential E and H (PMCHWT; the identity terms of
  the two sides cancel, so K is taken as its principal value). On a metal
  face only list_1 rows exist, and the sum is tangential E = 0 (EFIE).
- Junction rows enter like any other: the rows of one basis function in
  several regions share g, and that carries the current across the junction.

In numbers, for each region r with rows R1 = list_1, R2 = list_2:

    Z[g(R1), g(R1)] += L_r(R1, R1)   Z[g(R1), g(R2)] -= K_r(R1, R2)
    Z[g(R2), g(R1)] -= K_r(R2, R1)   Z[g(R2), g(R2)] -= L_r(R2, R2) / eta_r^2
    b[g(R1)] -= <f, E_inc>,  b[g(R2)] += <f, H_inc>        (region 0 only)

L_r and K_r are symmetric (tested with the functions they act on, and grad G
odd in r - r'), so Z is symmetric too, and solved as such.

Memory: Z is the one N x N array. A region's operators come a few rows at a
time (operators.region_rows) and go straight into Z through the 0/1 maps
from the region's functions to the global unknowns, and Z is made exactly
symmetric block by block in place; what else is held is a few rows of N.
"""

import time

import numpy as np
import scipy.sparse

from .operators import HalvesOnTriangles, region_rows
from .planewave import tested
from kestrom import GLOBAL_INDEX, TRI_PLUS, VERTEX_MINUS
from .rwg import Functions

_SYMMETRY_BLOCK = 512  # rows and columns of the blocks made symmetric at a time


def system(lists, basis_total, regions, geometry, k0, incidence, progress=None):
    """Z (N x N) and b (N,) of the whole model; N is basis_total. incidence:
    every region's triangle incidence (kestrom's Result.incidence()), which
    the triangle pairs are taken from. Returns (Z, b, seconds per region).
    progress(region, done, of), if given, is called as the triangles of a
    region are done."""
    n = basis_total
    Z = np.zeros((n, n), complex)
    b = np.zeros(n, complex)
    seconds = {}
    for number, (list_1, list_2) in lists.items():
        rows = np.concatenate([list_1, list_2])
        if not len(rows):
            continue
        start = time.perf_counter()
        region = regions[number]
        k, eta = region.wavenumber(k0), region.impedance()
        # One set of matrices per distinct function: on an interface the list_1
        # and list_2 rows of an edge are the same function.
        _, inverse = np.unique(rows[:, TRI_PLUS:VERTEX_MINUS + 1], axis=0,
                               return_inverse=True)
        inverse = inverse.ravel()
        first = np.unique(inverse, return_index=True)[1]
        functions = Functions(rows[first], geometry)
        on_triangles = HalvesOnTriangles(incidence[number], inverse, first)
        e_rows, h_rows = inverse[:len(list_1)], inverse[len(list_1):]
        g = rows[:, GLOBAL_INDEX].astype(np.int64) - 1
        # Function f to unknown g as electric (P1) and as magnetic current
        # (P2): tested and expanded alike, so Z += P1' L P1 - P1' K P2 - ...
        P1 = _map(e_rows, g[:len(list_1)], functions.count, n)
        P2 = _map(h_rows, g[len(list_1):], functions.count, n)
        for f, a, phi, kk in region_rows(k, geometry, functions, on_triangles,
                                         progress and (lambda done, of: progress(number, done, of))):
            L = -1j * eta * (k * a - phi / k)
            LP1, LP2 = _times(L, P1), _times(L, P2)
            KP1, KP2 = _times(kk, P1), _times(kk, P2)
            _add_rows(Z, P1[f], LP1 - KP2)                  # tested as E: L J - K M
            _add_rows(Z, P2[f], -KP1 - LP2 / eta ** 2)      # tested as -H: -(K J + L M / eta^2)
        if number == 0:
            e_inc, h_inc = tested(functions, geometry, k, eta)
            np.add.at(b, g[:len(list_1)], -e_inc[e_rows])
            np.add.at(b, g[len(list_1):], h_inc[h_rows])
        seconds[number] = time.perf_counter() - start
    _symmetrise(Z)
    return Z, b, seconds


def _map(functions, unknowns, n_functions, n):
    """The (functions x unknowns) 0/1 matrix with a 1 at each (function, unknown)."""
    return scipy.sparse.csr_matrix((np.ones(len(functions)), (functions, unknowns)),
                                   shape=(n_functions, n))


def _times(dense, sparse):
    """dense @ sparse as a dense array (rows x unknowns)."""
    return np.asarray((sparse.T @ dense.T).T)


def _add_rows(Z, rows_map, values):
    """Z[u] += the values of the functions summed into their unknowns u:
    rows_map (functions x unknowns) picks the unknowns each row goes to."""
    to = rows_map.tocsc()
    hit = np.flatnonzero(np.diff(to.indptr))
    if not len(hit):
        return
    Z[hit] += np.asarray(to[:, hit].T @ values)


def _symmetrise(Z):
    """Z = (Z + Z') / 2 in place, a block pair at a time. The quadrature of
    near pairs is not quite symmetric in the two triangles; the mean of the
    two orders is as accurate as either."""
    n = len(Z)
    step = _SYMMETRY_BLOCK
    for i in range(0, n, step):
        for j in range(i, n, step):
            upper = Z[i:i + step, j:j + step]
            lower = Z[j:j + step, i:i + step]
            mean = 0.5 * (upper + lower.T)
            upper[...] = mean
            lower[...] = mean.T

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
"""

import time

import numpy as np
import scipy.sparse

from .operators import region_matrices
from .planewave import tested
from kestrom import GLOBAL_INDEX, TRI_PLUS, VERTEX_MINUS
from .rwg import Functions


def system(lists, basis_total, regions, geometry, k0, progress=None):
    """Z (N x N) and b (N,) of the whole model; N is basis_total. Returns
    (Z, b, seconds per region). progress(region, done, of), if given, is
    called as the triangles of a region are done."""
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

        A, Phi, K = region_matrices(k, geometry, functions,
                                    progress and (lambda done, of: progress(number, done, of)))
        L = -1j * eta * (k * A - Phi / k)
        e_rows, h_rows = inverse[:len(list_1)], inverse[len(list_1):]
        block = np.block([[L[np.ix_(e_rows, e_rows)], -K[np.ix_(e_rows, h_rows)]],
                          [-K[np.ix_(h_rows, e_rows)], -L[np.ix_(h_rows, h_rows)] / eta ** 2]])
        g = rows[:, GLOBAL_INDEX].astype(np.int64) - 1
        P = scipy.sparse.csr_matrix((np.ones(len(g)), (np.arange(len(g)), g)), shape=(len(g), n))
        Z += (P.T @ (P.T @ block).T).T
        if number == 0:
            e_inc, h_inc = tested(functions, geometry, k, eta)
            np.add.at(b, g[:len(list_1)], -e_inc[e_rows])
            np.add.at(b, g[len(list_1):], h_inc[h_rows])
        seconds[number] = time.perf_counter() - start
    # The quadrature of near pairs is not quite symmetric in the two
    # triangles; the mean of the two orders is as accurate as either.
    Z += Z.T
    Z *= 0.5
    return Z, b, seconds

"""The two operators of one region, tested with that region's own functions.

For a region with wave number k (time convention e^{jwt}) and Green's
function G(R) = e^{-jkR} / (4 pi R), three Galerkin matrices over RWG
functions f_m, f_n:

    A[m, n]   = int int f_m(r) . f_n(r') G
    Phi[m, n] = int int div f_m(r) div f_n(r') G
    K[m, n]   = int int f_m(r) . (grad G x f_n(r'))      (principal value)

from which the tested fields of the region's currents follow:
<f_m, E(J = f_n)> = -j eta (k A - Phi / k), <f_m, H(J = f_n)> = K,
<f_m, E(M = f_n)> = -K, <f_m, H(M = f_n)> = -j (k A - Phi / k) / eta.

All three are built triangle pair by triangle pair. For a pair of
triangles (t, s), the 'potentials' of s at a point r of t,

    P0 = int_s G,  P1 = int_s G r',  Gam = int_s grad_r G,

integrated over t give moments from which every pairing of a half of f_m on
t (free vertex a) with a half of f_n on s (free vertex b) follows:

    int int (r - a) . (r' - b) G          = S3 - a . S2 - b . S1 + (a . b) S0
    int int (r - a) . (grad G x (r' - b)) = b . (KL + a x KG) - a . KL

with S0 = int P0, S1 = int r P0, S2 = int P1, S3 = int r . P1,
KG = int Gam and KL = -int r x Gam (using grad_r G parallel to r - r').

Far pairs use a 7-point rule on both triangles. Near pairs (centroids within
NEAR_FACTOR triangle sizes, the triangle itself included) split G into
1/(4 pi R) - k^2 R / (8 pi), integrated over s in closed form, and a smooth
remainder, integrated with the 7-point rule; the outer integral over t then
takes a 5 x 5 collapsed Gauss rule.
"""

import numpy as np
from scipy.spatial import cKDTree

from quadrature import SEVEN_POINT, collapsed_gauss, points, potentials

NEAR_FACTOR = 2.0
FAR_RULE = SEVEN_POINT
NEAR_OUTER_RULE = collapsed_gauss(5)
_CHUNK_ELEMENTS = 1_500_000  # kernel values held at once in the far loop


def _series(x, n_min, coefficient, terms=12):
    total = np.zeros_like(x)
    for n in range(n_min + terms - 1, n_min - 1, -1):  # Horner, highest term first
        total = total * x + coefficient(n)
    return total


def smooth_remainder(k, R):
    """G - (1/(4 pi R) - k^2 R / (8 pi)) and the matching part of grad G,
    (dG/dR - d/dR of the subtracted part) / R, both smooth at R = 0."""
    x = k * R
    small = np.abs(x) < 0.2
    with np.errstate(divide="ignore", invalid="ignore"):
        e = np.exp(-1j * x)
        g = ((e - 1) / R + k * k * R / 2) / (4 * np.pi)
        dg = (-(1 + 1j * x) * e + 1 + x * x / 2) / (4 * np.pi * R ** 3)
    if np.any(small):
        from math import factorial
        xs = x[small]
        # (e^{-jx} - 1)/x + x/2 = sum over n >= 1, n != 2 of (-j)^n x^(n-1) / n!
        g_s = _series(xs, 1, lambda n: 0 if n == 2 else (-1j) ** n / factorial(n))
        # -(1+jx) e^{-jx} + 1 + x^2/2 = sum over n >= 3 of (-j)^n (n-1)/n! x^n
        dg_s = _series(xs, 3, lambda n: (-1j) ** n * (n - 1) / factorial(n))
        g[small] = k * g_s / (4 * np.pi)
        dg[small] = k ** 3 * dg_s / (4 * np.pi)
    return g, dg


def _moments(w, r, p0, p1, gam):
    """Moments of the pairs from potentials at outer points r with weights w
    (..., q): returns S0, S1, S2, S3, KG, KL summed over the outer points."""
    s0 = np.einsum("...q,...q->...", w, p0)
    s1 = np.einsum("...q,...qc->...c", w * p0, r)
    s2 = np.einsum("...q,...qc->...c", w, p1)
    s3 = np.einsum("...q,...qc,...qc->...", w, r, p1)
    kg = np.einsum("...q,...qc->...c", w, gam)
    kl = -np.einsum("...q,...qc->...c", w, np.cross(r, gam))
    return s0, s1, s2, s3, kg, kl


def near_pairs(geometry, tris):
    """Ordered pairs (i, j) of local triangle numbers whose centroids lie
    within NEAR_FACTOR times the larger of their sizes, i = j included."""
    centroids = geometry.centroids[tris]
    sizes = geometry.sizes[tris]
    tree = cKDTree(centroids)
    pairs = tree.query_pairs(NEAR_FACTOR * sizes.max(), output_type="ndarray")
    if len(pairs):
        d = np.linalg.norm(centroids[pairs[:, 0]] - centroids[pairs[:, 1]], axis=1)
        pairs = pairs[d < NEAR_FACTOR * np.maximum(sizes[pairs[:, 0]], sizes[pairs[:, 1]])]
    own = np.arange(len(tris))
    return (np.concatenate([own, pairs[:, 0], pairs[:, 1]]),
            np.concatenate([own, pairs[:, 1], pairs[:, 0]]))


def near_moments(k, geometry, tris, test, source, chunk=4000):
    """Moments of the near pairs (test[p], source[p]) of local triangles."""
    out = []
    vertices = geometry.vertices[tris]
    areas = geometry.areas[tris]
    q_in = points(vertices, FAR_RULE)
    w_in = areas[:, None] * FAR_RULE[1]
    for start in range(0, len(test), chunk):
        t, s = test[start:start + chunk], source[start:start + chunk]
        r = points(vertices[t], NEAR_OUTER_RULE)                     # (p, q, 3)
        w = areas[t][:, None] * NEAR_OUTER_RULE[1]                   # (p, q)
        n_q = r.shape[1]
        flat = r.reshape(-1, 3)
        pot = potentials(flat, np.repeat(vertices[s], n_q, axis=0))
        p0 = pot["inv_r"] / (4 * np.pi) - k * k * pot["r"] / (8 * np.pi)
        p1 = pot["rp_inv_r"] / (4 * np.pi) - k * k * pot["rp_r"] / (8 * np.pi)
        gam = pot["grad_inv_r"] / (4 * np.pi) - k * k * pot["grad_r"] / (8 * np.pi)
        # The smooth remainder, by the 7-point rule over the source triangle.
        y = np.repeat(q_in[s], n_q, axis=0)                          # (p q, 7, 3)
        wy = np.repeat(w_in[s], n_q, axis=0)
        d = flat[:, None, :] - y
        g, dg = smooth_remainder(k, np.linalg.norm(d, axis=2))
        p0 = p0 + np.einsum("ij,ij->i", wy, g)
        p1 = p1 + np.einsum("ij,ij,ijc->ic", wy, g, y)
        gam = gam + np.einsum("ij,ij,ijc->ic", wy, dg, d)
        shape = r.shape[:2]
        out.append(_moments(w, r, p0.reshape(shape), p1.reshape(shape + (3,)),
                            gam.reshape(shape + (3,))))
    return [np.concatenate(parts) for parts in zip(*out)]


def region_matrices(k, geometry, functions, progress=None):
    """A, Phi and K (n x n) over the functions of one region at wave number k."""
    n = functions.count
    tris, local = np.unique(functions.tri, return_inverse=True)
    n_tri = len(tris)
    q = points(geometry.vertices[tris], FAR_RULE)                    # (T, 7, 3)
    w = geometry.areas[tris][:, None] * FAR_RULE[1]                  # (T, 7)

    near_t, near_s = near_pairs(geometry, tris)
    near = near_moments(k, geometry, tris, near_t, near_s)
    order = np.argsort(near_t, kind="stable")
    near_t, near_s = near_t[order], near_s[order]
    near = [m[order] for m in near]
    bounds = np.searchsorted(near_t, np.arange(n_tri + 1))

    # Source halves: local triangle, vertex, coefficient.
    s_tri, s_vertex, s_coef = local, functions.vertex, functions.coef
    halves_of = np.argsort(local, kind="stable")
    half_bounds = np.searchsorted(local[halves_of], np.arange(n_tri + 1))

    A = np.zeros((n, n), complex)
    Phi = np.zeros((n, n), complex)
    K = np.zeros((n, n), complex)
    n_q = q.shape[1]
    chunk = max(1, _CHUNK_ELEMENTS // (n_q * n_q * n_tri))
    for start in range(0, n_tri, chunk):
        stop = min(start + chunk, n_tri)
        r = q[start:stop]                                            # (c, 7, 3)
        d = r[:, :, None, None, :] - q[None, None, :, :, :]          # (c, 7, T, 7, 3)
        R = np.linalg.norm(d, axis=-1)
        with np.errstate(divide="ignore", invalid="ignore"):
            e = np.exp(-1j * k * R) / (4 * np.pi * R)
            grad = -(1 + 1j * k * R) * e / (R * R)
        p0 = np.einsum("xiTj,Tj->xiT", e, w)
        p1 = np.einsum("xiTj,Tj,Tjc->xiTc", e, w, q)
        gam = np.einsum("xiTj,Tj,xiTjc->xiTc", grad, w, d)
        wt = w[start:stop, :, None] * np.ones(n_tri)                 # (c, 7, T)
        rr = np.broadcast_to(r[:, :, None, :], p1.shape)
        mom = _moments(np.moveaxis(wt, 1, 2), np.moveaxis(rr, 1, 2),
                       np.moveaxis(p0, 1, 2), np.moveaxis(p1, 1, 2), np.moveaxis(gam, 1, 2))
        mom = list(mom)
        lo, hi = bounds[start], bounds[stop]
        for m, nm in zip(mom, near):
            m[near_t[lo:hi] - start, near_s[lo:hi]] = nm[lo:hi]
        s0, s1, s2, s3, kg, kl = mom

        # Test halves on this chunk's triangles, plus and minus halves apart
        # so that no row repeats within one update.
        h = halves_of[half_bounds[start]:half_bounds[stop]]
        for part in (h[h < n], h[h >= n]):
            if not len(part):
                continue
            lt = local[part] - start
            a = functions.vertex[part]
            c = functions.coef[part]
            x3 = s3[lt] - np.einsum("hc,hTc->hT", a, s2[lt])
            x1 = s1[lt] - a[:, None, :] * s0[lt][..., None]
            y = kl[lt] + np.cross(a[:, None, :], kg[lt])
            y0 = -np.einsum("hc,hTc->hT", a, kl[lt])
            cd = c[:, None] * s_coef[None, :]
            a_half = cd * (x3[:, s_tri] - np.einsum("hHc,Hc->hH", x1[:, s_tri], s_vertex))
            phi_half = 4 * cd * s0[lt][:, s_tri]
            k_half = cd * (y0[:, s_tri] + np.einsum("hHc,Hc->hH", y[:, s_tri], s_vertex))
            rows = functions.row[part]
            A[rows] += a_half[:, :n] + a_half[:, n:]
            Phi[rows] += phi_half[:, :n] + phi_half[:, n:]
            K[rows] += k_half[:, :n] + k_half[:, n:]
        if progress:
            progress(stop, n_tri)
    return A, Phi, K

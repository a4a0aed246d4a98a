"""The two operators of one region, tested with that region's own functions.

For a region with wave number k (time convention e^{jwt}) and Green's
function G(R) = e^{-jkR} / (4 pi R), three matrices over RWG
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

Pairs come in three tiers, by the distance of their centroids in units of
the larger triangle's longest side:
- touching (a shared node, the triangle with itself included): G is split
  into 1/(4 pi R) - k^2 R / (8 pi), integrated over s in closed form, and a
  smooth remainder by the 7-point rule; the outer integral over t takes a
  5 x 5 collapsed Gauss rule;
- near (within NEAR_FACTOR): the 7-point rule on both triangles;
- far: the 3-point rule on both.
"""

import numpy as np
from scipy.spatial import cKDTree

from .quadrature import SEVEN_POINT, THREE_POINT, collapsed_gauss, points, potentials

NEAR_FACTOR = 3.0
FAR_RULE = THREE_POINT
NEAR_RULE = SEVEN_POINT
SINGULAR_OUTER_RULE = collapsed_gauss(5)
_CHUNK_ELEMENTS = 500_000  # kernel values held at once in the far loop: a few 10 MB


def _series(x, n_min, coefficient, terms=12):
    total = np.zeros_like(x)
    for n in range(n_min + terms - 1, n_min - 1, -1):  # nested products, highest term first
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
    """Ordered pairs of local triangle numbers whose centroids lie within
    NEAR_FACTOR times the larger of their sizes, as two lists: the pairs that
    touch (share a node; a triangle with itself included) and the others."""
    centroids = geometry.centroids[tris]
    sizes = geometry.sizes[tris]
    tree = cKDTree(centroids)
    pairs = tree.query_pairs(NEAR_FACTOR * sizes.max(), output_type="ndarray")
    if len(pairs):
        d = np.linalg.norm(centroids[pairs[:, 0]] - centroids[pairs[:, 1]], axis=1)
        pairs = pairs[d < NEAR_FACTOR * np.maximum(sizes[pairs[:, 0]], sizes[pairs[:, 1]])]
    else:
        pairs = np.zeros((0, 2), np.int64)
    nodes = geometry.corner_nodes[tris]
    touch = np.any(nodes[pairs[:, 0]][:, :, None] == nodes[pairs[:, 1]][:, None, :], axis=(1, 2))
    own = np.arange(len(tris))
    t, o = pairs[touch], pairs[~touch]
    return ((np.concatenate([own, t[:, 0], t[:, 1]]), np.concatenate([own, t[:, 1], t[:, 0]])),
            (np.concatenate([o[:, 0], o[:, 1]]), np.concatenate([o[:, 1], o[:, 0]])))


def singular_moments(k, geometry, tris, test, source, chunk=4000):
    """Moments of touching pairs (test[p], source[p]) of local triangles:
    singular part in closed form over the source, the rest by quadrature."""
    out = []
    vertices = geometry.vertices[tris]
    areas = geometry.areas[tris]
    q_in = points(vertices, NEAR_RULE)
    w_in = areas[:, None] * NEAR_RULE[1]
    for start in range(0, len(test), chunk):
        t, s = test[start:start + chunk], source[start:start + chunk]
        r = points(vertices[t], SINGULAR_OUTER_RULE)                     # (p, q, 3)
        w = areas[t][:, None] * SINGULAR_OUTER_RULE[1]                   # (p, q)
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


def _weighted(points, weights):
    """The four weight vectors of a bilinear moment: w, w x, w y, w z (..., q, 4)."""
    return np.concatenate([weights[..., None], weights[..., None] * points], axis=-1)


def _from_forms(mg, mk):
    """The moments from the bilinear forms (..., 4, 4) of G and g."""
    s0 = mg[..., 0, 0]
    s1 = mg[..., 1:, 0]
    s2 = mg[..., 0, 1:]
    s3 = mg[..., 1, 1] + mg[..., 2, 2] + mg[..., 3, 3]
    kg = mk[..., 1:, 0] - mk[..., 0, 1:]
    kl = np.stack([mk[..., 2, 3] - mk[..., 3, 2],
                   mk[..., 3, 1] - mk[..., 1, 3],
                   mk[..., 1, 2] - mk[..., 2, 1]], axis=-1)
    return [s0, s1, s2, s3, kg, kl]


def far_moments(k, r, wr, q, wq):
    """Moments of every pair of test triangles (points r (x, q, 3), weights wr)
    and source triangles (q (T, q, 3), wq) by the product rule.

    Each moment is a sum of bilinear forms sum_ij a_i K_ij b_j over the q x q
    points of a pair, with a among (w, w x, w y, w z) of the test points, b
    the same of the source points, and K either G or g, where grad G = g (r - r').
    """
    x, n_q = r.shape[:2]
    n_tri = len(q)
    flat = r.reshape(-1, 3)
    R = np.sqrt(sum((flat[None, :, None, c] - q[:, None, :, c]) ** 2 for c in range(3)))
    with np.errstate(divide="ignore", invalid="ignore"):
        G = np.exp(-1j * k * R) / (4 * np.pi * R)                    # (T, x q, q)
        g = -(1 + 1j * k * R) * G / (R * R)
    b = _weighted(q, wq)                                             # (T, q, 4)
    a = np.swapaxes(_weighted(r, wr), 1, 2)                          # (x, 4, q)

    def forms(kernel):  # (x, 4, T, 4): sum over both triangles' points
        kb = np.einsum("Tpj,Tjb->Tpb", kernel, b)                   # (T, x q, 4)
        kb = kb.reshape(n_tri, x, n_q, 4).transpose(1, 2, 0, 3).reshape(x, n_q, n_tri * 4)
        return np.matmul(a, kb).reshape(x, 4, n_tri, 4)

    with np.errstate(invalid="ignore"):  # coincident points of a triangle with itself
        mg, mk = forms(G), forms(g)
    return _from_forms(np.moveaxis(mg, 2, 1), np.moveaxis(mk, 2, 1))


def near_moments(k, geometry, tris, test, source, chunk=4000):
    """Moments of pairs that are near but do not touch, by the product of
    the 7-point rule with itself."""
    vertices = geometry.vertices[tris]
    q = points(vertices, NEAR_RULE)
    w = geometry.areas[tris][:, None] * NEAR_RULE[1]
    out = []
    for start in range(0, len(test), chunk):
        t, s = test[start:start + chunk], source[start:start + chunk]
        d = q[t][:, :, None, :] - q[s][:, None, :, :]
        R = np.linalg.norm(d, axis=-1)
        G = np.exp(-1j * k * R) / (4 * np.pi * R)
        g = -(1 + 1j * k * R) * G / (R * R)
        a = _weighted(q[t], w[t])
        b = _weighted(q[s], w[s])
        mg = np.einsum("pia,pij,pjb->pab", a, G, b, optimize=True)
        mk = np.einsum("pia,pij,pjb->pab", a, g, b, optimize=True)
        out.append(_from_forms(mg, mk))
    if not out:
        return None
    return [np.concatenate(parts) for parts in zip(*out)]


class HalvesOnTriangles:
    """Which halves of a region's functions lie on which triangle, from the
    region's triangle incidence (kestrom's compressed rows): tris, the
    triangles that carry a half (0-based, ascending); local, the place in
    tris of each half's triangle (halves 0..n-1 plus, n..2n-1 minus, as in
    Functions); halves, the halves grouped by triangle, those of tris[i] at
    bounds[i]..bounds[i + 1]. function_of[row] is the function of each of
    the region's rows (list_1 rows, then list_2's); each function is read
    from its first row, first_row[function]."""

    def __init__(self, incidence, function_of, first_row):
        n = len(first_row)
        is_first = np.zeros(len(function_of), bool)
        is_first[first_row] = True
        per_triangle = np.diff(incidence.offsets)
        triangle = np.repeat(np.arange(len(per_triangle)), per_triangle)
        kept = is_first[incidence.rows]
        triangle = triangle[kept]
        self.halves = function_of[incidence.rows[kept]] + np.where(incidence.halves[kept] > 0, 0, n)
        self.tris, on = np.unique(triangle, return_inverse=True)
        self.local = np.empty(2 * n, np.int64)
        self.local[self.halves] = on
        self.bounds = np.searchsorted(on, np.arange(len(self.tris) + 1))


def region_rows(k, geometry, functions, on_triangles, progress=None):
    """A, Phi and K of one region at wave number k, a few rows at a time:
    yields (rows, A part, Phi part, K part), the parts (len(rows), n) and to
    be added into those rows, so that the whole matrices are never held. The
    rows within one part are distinct; a row comes in several parts (its
    plus and its minus half lie on different triangles). on_triangles: the
    functions' halves by triangle (see HalvesOnTriangles)."""
    n = functions.count
    tris, local = on_triangles.tris, on_triangles.local
    n_tri = len(tris)
    q = points(geometry.vertices[tris], FAR_RULE)                    # (T, q, 3)
    w = geometry.areas[tris][:, None] * FAR_RULE[1]                  # (T, q)

    # The near pairs by test triangle, their moments worked out chunk by
    # chunk below, so that only a chunk's are ever held.
    (touch_t, touch_s), (near_t, near_s) = near_pairs(geometry, tris)
    touching = np.concatenate([np.zeros(len(near_t), bool), np.ones(len(touch_t), bool)])
    near_t, near_s = np.concatenate([near_t, touch_t]), np.concatenate([near_s, touch_s])
    order = np.argsort(near_t, kind="stable")
    near_t, near_s, touching = near_t[order], near_s[order], touching[order]
    bounds = np.searchsorted(near_t, np.arange(n_tri + 1))

    # Source halves: local triangle, vertex, coefficient.
    s_tri, s_vertex, s_coef = local, functions.vertex, functions.coef
    halves_of, half_bounds = on_triangles.halves, on_triangles.bounds

    chunk = max(1, _CHUNK_ELEMENTS // (q.shape[1] ** 2 * n_tri))
    for start in range(0, n_tri, chunk):
        stop = min(start + chunk, n_tri)
        mom = far_moments(k, q[start:stop], w[start:stop], q, w)
        lo, hi = bounds[start], bounds[stop]
        t, s, touch = near_t[lo:hi], near_s[lo:hi], touching[lo:hi]
        for pick, moments in ((~touch, near_moments), (touch, singular_moments)):
            found = moments(k, geometry, tris, t[pick], s[pick]) if pick.any() else None
            if found is not None:
                for m, nm in zip(mom, found):
                    m[t[pick] - start, s[pick]] = nm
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
            yield (functions.row[part], a_half[:, :n] + a_half[:, n:],
                   phi_half[:, :n] + phi_half[:, n:], k_half[:, :n] + k_half[:, n:])
        if progress:
            progress(stop, n_tri)

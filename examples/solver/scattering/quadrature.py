"""Quadrature over flat triangles, and the closed-form integrals of 1/R and R.

A rule is a pair (bary, weights): barycentric coordinates (q, 3) and weights
(q,) that sum to 1, so that the integral over a triangle of area A is
A * sum(weights * f(points)).

The closed forms integrate 1/R, R, r'/R and r' R over a flat triangle T, and
give the gradients of the first two with respect to the observation point r,
where R = |r - r'|. With h the height of r over the plane of T, rho its foot
in the plane, and for every edge i of T (ends p-, p+, unit direction s_i,
outward normal m_i in the plane):

    s+-  = (p+- - rho) . s_i,   t0 = (p- - rho) . m_i,
    R+-  = |r - p+-|,           R0^2 = t0^2 + h^2,
    f2   = ln((R+ + s+) / (R- + s-))                    = int_edge dl / R,
    e1   = (s+ R+ - s- R- + R0^2 f2) / 2                = int_edge R dl,
    e3   = [s R^3 / 4 + 3 R0^2 s R / 8]-+ + 3 R0^4 f2 / 8 = int_edge R^3 dl,
    beta = atan(t0 s+ / (R0^2 + |h| R+)) - atan(t0 s- / (R0^2 + |h| R-)),

and, from the divergence theorem in the plane of T:

    int 1/R        = sum t0 f2 - |h| sum beta
    int R          = (h^2 int 1/R + sum t0 e1) / 3
    int (r'-rho)/R = sum m_i e1
    int (r'-rho) R = sum m_i e3 / 3
    grad int 1/R   = -sum m_i f2 - n sign(h) sum beta
    grad int R     = -sum m_i e1 + n h int 1/R

sum beta is the solid angle of T seen from r; on the plane (h = 0) the normal
part of grad int 1/R is its principal value, zero.
"""

import numpy as np

# The 3-point rule of degree 2, at the midpoints of the medians.
THREE_POINT = (np.array([[2 / 3, 1 / 6, 1 / 6], [1 / 6, 2 / 3, 1 / 6], [1 / 6, 1 / 6, 2 / 3]]),
               np.full(3, 1 / 3))
# The 7-point rule of degree 5 (exact for polynomials up to degree 5).
_A1, _A2 = (6 - np.sqrt(15)) / 21, (6 + np.sqrt(15)) / 21
_W1, _W2 = (155 - np.sqrt(15)) / 1200, (155 + np.sqrt(15)) / 1200
SEVEN_POINT = (
    np.array([[1 / 3, 1 / 3, 1 / 3],
              [_A1, _A1, 1 - 2 * _A1], [_A1, 1 - 2 * _A1, _A1], [1 - 2 * _A1, _A1, _A1],
              [_A2, _A2, 1 - 2 * _A2], [_A2, 1 - 2 * _A2, _A2], [1 - 2 * _A2, _A2, _A2]]),
    np.array([9 / 40, _W1, _W1, _W1, _W2, _W2, _W2]),
)


def collapsed_gauss(n):
    """An n x n Gauss-Legendre rule on the square, collapsed onto the
    triangle (exact to degree 2n - 2): the outer rule of near pairs."""
    x, w = np.polynomial.legendre.leggauss(n)
    x, w = (x + 1) / 2, w / 2
    u, v = np.meshgrid(x, x, indexing="ij")
    wu, wv = np.meshgrid(w, w, indexing="ij")
    l1 = u.ravel()
    l2 = ((1 - u) * v).ravel()
    bary = np.stack([l1, l2, 1 - l1 - l2], axis=1)
    weights = 2 * (wu * wv * (1 - u)).ravel()
    return bary, weights


def points(vertices, rule):
    """Quadrature points (T, q, 3) of triangles with vertices (T, 3, 3)."""
    return np.einsum("qk,tkc->tqc", rule[0], vertices)


def _log_ratio(s_minus, s_plus, r_minus, r_plus, r0_sq):
    """f2 = ln((R+ + s+)/(R- + s-)), in the form free of cancellation for
    each position of the foot point along the edge's line."""
    both_ahead = s_minus >= 0
    both_behind = s_plus <= 0
    tiny = np.finfo(float).tiny
    ahead = np.log(np.maximum(r_plus + s_plus, tiny) / np.maximum(r_minus + s_minus, tiny))
    behind = np.log(np.maximum(r_minus - s_minus, tiny) / np.maximum(r_plus - s_plus, tiny))
    astride = np.log(np.maximum((r_plus + s_plus) * (r_minus - s_minus), tiny)
                     / np.maximum(r0_sq, tiny))
    return np.where(both_ahead, ahead, np.where(both_behind, behind, astride))


def potentials(r, vertices):
    """Closed-form integrals over flat triangles, one triangle per point.

    r: (n, 3) observation points; vertices: (n, 3, 3). Returns a dict of
    'inv_r' (n,) = int 1/R, 'r' (n,) = int R, 'rp_inv_r' (n, 3) = int r'/R,
    'rp_r' (n, 3) = int r' R, 'grad_inv_r' (n, 3) and 'grad_r' (n, 3), the
    gradients with respect to r of the first two.
    """
    v0, v1, v2 = vertices[:, 0], vertices[:, 1], vertices[:, 2]
    normal = np.cross(v1 - v0, v2 - v0)
    twice_area = np.linalg.norm(normal, axis=1)
    normal /= twice_area[:, None]
    h = np.einsum("nc,nc->n", r - v0, normal)
    # Points on the plane (to rounding) take the principal value.
    h = np.where(np.abs(h) < 1e-10 * np.sqrt(twice_area), 0.0, h)
    foot = r - h[:, None] * normal
    abs_h = np.abs(h)

    inv_r_sum = np.zeros(len(r))
    beta_sum = np.zeros(len(r))
    t0_e1_sum = np.zeros(len(r))
    m_f2 = np.zeros_like(r)
    m_e1 = np.zeros_like(r)
    m_e3 = np.zeros_like(r)
    for start, end in ((v0, v1), (v1, v2), (v2, v0)):
        length = np.linalg.norm(end - start, axis=1)
        s_dir = (end - start) / length[:, None]
        m_dir = np.cross(s_dir, normal)
        s_minus = np.einsum("nc,nc->n", start - foot, s_dir)
        s_plus = s_minus + length
        t0 = np.einsum("nc,nc->n", start - foot, m_dir)
        r0_sq = t0 ** 2 + h ** 2
        r_minus = np.linalg.norm(r - start, axis=1)
        r_plus = np.linalg.norm(r - end, axis=1)
        f2 = _log_ratio(s_minus, s_plus, r_minus, r_plus, r0_sq)
        e1 = 0.5 * (s_plus * r_plus - s_minus * r_minus + r0_sq * f2)
        e3 = (s_plus * r_plus ** 3 / 4 + 3 * r0_sq * s_plus * r_plus / 8
              - s_minus * r_minus ** 3 / 4 - 3 * r0_sq * s_minus * r_minus / 8
              + 3 * r0_sq ** 2 * f2 / 8)
        beta = (np.arctan2(t0 * s_plus, r0_sq + abs_h * r_plus)
                - np.arctan2(t0 * s_minus, r0_sq + abs_h * r_minus))
        inv_r_sum += t0 * f2
        beta_sum += beta
        t0_e1_sum += t0 * e1
        m_f2 += m_dir * f2[:, None]
        m_e1 += m_dir * e1[:, None]
        m_e3 += m_dir * e3[:, None]

    inv_r = inv_r_sum - abs_h * beta_sum
    int_r = (h ** 2 * inv_r + t0_e1_sum) / 3
    return {
        "inv_r": inv_r,
        "r": int_r,
        "rp_inv_r": m_e1 + foot * inv_r[:, None],
        "rp_r": m_e3 / 3 + foot * int_r[:, None],
        "grad_inv_r": -m_f2 - normal * (np.sign(h) * beta_sum)[:, None],
        "grad_r": -m_e1 + normal * (h * inv_r)[:, None],
    }

"""Mie series: plane-wave scattering by a sphere in vacuum.

Two spheres: a perfect electric conductor (``eps=None``) and a homogeneous
sphere of relative permittivity ``eps`` and permeability ``mu``.

Time convention. Arguments and results are in the solver's e^{jwt}
convention: a lossy material has eps = eps' - j eps'' (eps'' > 0), the
incident wave is E_i = x e^{-j k0 z} (x-polarised, travelling +z), and the
far field is, with k0 the vacuum wave number,

    E_theta = e^{-j k0 r} / (j k0 r) * S2(theta) cos(phi)
    E_phi   = -e^{-j k0 r} / (j k0 r) * S1(theta) sin(phi).

The series below are the textbook ones, written for e^{-iwt}; a function
takes conj(eps), conj(mu) into them and conjugates the complex results, so
that a_n, b_n, S1, S2 come out in e^{jwt}. Magnitudes and Re S(0), hence every
cross section, are the same in either convention.

From the far field, sigma = 4 pi r^2 |E_s|^2 / |E_i|^2 gives in the E-plane
(phi = 0) sigma_E = 4 pi |S2|^2 / k0^2, and in the H-plane (phi = 90 deg)
sigma_H = 4 pi |S1|^2 / k0^2. The optical theorem reads
C_ext = (4 pi / k0^2) Re S(0), with S1(0) = S2(0) = S(0).
"""
import numpy as np
from scipy.special import spherical_jn, spherical_yn


def term_count(x):
    """Number of terms for size parameter x: the usual x + 4 x^(1/3) + 2."""
    return max(1, int(round(x + 4.0 * x ** (1.0 / 3.0) + 2.0)))


def _log_derivative(rho, n_terms):
    """D_n(rho) = psi_n'(rho) / psi_n(rho), n = 0..n_terms, by downward recurrence.

    Downward, the recurrence is stable for any complex rho; it starts far
    enough above both n_terms and |rho| that the arbitrary start D = 0 has
    died out by n_terms.
    """
    start = int(max(n_terms, abs(rho))) + 16
    d = 0j
    out = np.zeros(n_terms + 1, dtype=complex)
    for n in range(start, 0, -1):
        d = n / rho - 1.0 / (d + n / rho)  # this is D_{n-1}
        if n - 1 <= n_terms:
            out[n - 1] = d
    return out


def sphere_coefficients(x, eps=None, mu=1.0):
    """Mie coefficients a_n, b_n (n = 1..N) for size parameter x = k0*a in the outer medium (vacuum).
    eps=None: perfectly conducting sphere. Otherwise relative complex eps, mu (e^{jwt} convention).

    N is term_count(x). For the perfect conductor mu is not used.
    """
    n_terms = term_count(x)
    n = np.arange(0, n_terms + 1)
    # Riccati-Bessel functions of the outer medium, n = 0..N:
    # psi_n = x j_n(x), xi_n = x h_n^(1)(x) (outgoing for e^{-iwt}).
    psi = x * spherical_jn(n, x)
    xi = psi + 1j * x * spherical_yn(n, x)
    psi, psi_prev = psi[1:], psi[:-1]
    xi, xi_prev = xi[1:], xi[:-1]
    n = n[1:]
    if eps is None:
        # Tangential E vanishes on the surface: a_n = psi_n'/xi_n', b_n = psi_n/xi_n,
        # with f_n' = f_{n-1} - n f_n / x.
        a = (psi_prev - n * psi / x) / (xi_prev - n * xi / x)
        b = psi / xi
    else:
        sqrt_eps = np.sqrt(np.conj(complex(eps)))
        sqrt_mu = np.sqrt(np.conj(complex(mu)))
        m = sqrt_eps * sqrt_mu          # refractive index, Im m >= 0 for e^{-iwt}
        z = sqrt_mu / sqrt_eps          # relative wave impedance mu/m
        d = _log_derivative(m * x, n_terms)[1:]
        ga = z * d + n / x
        gb = d / z + n / x
        a = (ga * psi - psi_prev) / (ga * xi - xi_prev)
        b = (gb * psi - psi_prev) / (gb * xi - xi_prev)
    return np.conj(a), np.conj(b)


def amplitudes(x, theta, eps=None, mu=1.0):
    """Scattering amplitudes S1(theta), S2(theta) (theta in radians, array), in the usual
    far-field convention: E-plane (phi=0) theta component ~ S2 cos(phi), H-plane ~ S1 sin(phi).

    The exact far field is in the module's docstring; the arrays have theta's shape.
    """
    a, b = sphere_coefficients(x, eps, mu)
    cos_t = np.cos(np.asarray(theta, dtype=float))
    s1 = np.zeros(cos_t.shape, dtype=complex)
    s2 = np.zeros(cos_t.shape, dtype=complex)
    # Angular functions pi_n = P_n^1 / sin(theta), tau_n = d P_n^1 / d theta, upward.
    pi_prev, pi_n = np.zeros_like(cos_t), np.ones_like(cos_t)
    for n in range(1, len(a) + 1):
        tau_n = n * cos_t * pi_n - (n + 1) * pi_prev
        weight = (2 * n + 1) / (n * (n + 1))
        s1 += weight * (a[n - 1] * pi_n + b[n - 1] * tau_n)
        s2 += weight * (a[n - 1] * tau_n + b[n - 1] * pi_n)
        pi_prev, pi_n = pi_n, ((2 * n + 1) * cos_t * pi_n - (n + 1) * pi_prev) / n
    return s1, s2


def bistatic_rcs(k0, radius, theta, eps=None, mu=1.0):
    """(sigma_e_plane, sigma_h_plane) in m^2 for an x-polarised plane wave travelling +z:
    sigma = 4*pi*r^2 |E_s|^2/|E_i|^2 as r -> inf; theta = 0 is forward.
    E-plane: phi = 0 (theta component); H-plane: phi = 90 deg (phi component).

    sigma_E = 4 pi |S2|^2 / k0^2 and sigma_H = 4 pi |S1|^2 / k0^2.
    """
    s1, s2 = amplitudes(k0 * radius, theta, eps, mu)
    return 4 * np.pi * abs(s2) ** 2 / k0 ** 2, 4 * np.pi * abs(s1) ** 2 / k0 ** 2


def efficiencies(x, eps=None, mu=1.0):
    """(Q_ext, Q_sca, Q_back): cross sections over pi a^2; Q_back = sigma_back/(pi a^2).

    Q_ext is the coefficient sum (2/x^2) sum (2n+1) Re(a_n + b_n), which is the
    optical theorem applied to S(0); Q_sca = (2/x^2) sum (2n+1)(|a_n|^2 + |b_n|^2).
    """
    a, b = sphere_coefficients(x, eps, mu)
    n = np.arange(1, len(a) + 1)
    q_ext = 2 / x ** 2 * np.sum((2 * n + 1) * (a + b).real)
    q_sca = 2 / x ** 2 * np.sum((2 * n + 1) * (abs(a) ** 2 + abs(b) ** 2))
    # 4 |S1(pi)|^2 / x^2, with pi_n(-1) = -tau_n(-1) = (-1)^(n+1) n(n+1)/2.
    q_back = abs(np.sum((2 * n + 1) * (-1.0) ** n * (a - b))) ** 2 / x ** 2
    return q_ext, q_sca, q_back


def cross_sections(k0, radius, eps=None, mu=1.0):
    """(C_ext, C_sca, C_abs) in m^2."""
    q_ext, q_sca, _ = efficiencies(k0 * radius, eps, mu)
    area = np.pi * radius ** 2
    return q_ext * area, q_sca * area, (q_ext - q_sca) * area

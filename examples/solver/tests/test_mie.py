"""The Mie series against published figures, limits and conservation laws."""
import numpy as np
import pytest
from scipy.special import spherical_jn

from scattering import mie

# (x, eps, mu): the perfect conductor, lossless, lossy, magnetic and lossy
# magnetic spheres, from the Rayleigh range to x = 20.
CASES = {
    "pec-x1": (1.0, None, 1.0),
    "pec-x20": (20.0, None, 1.0),
    "eps4-x1": (1.0, 4.0, 1.0),
    "glass-x5": (5.213, 1.55 ** 2, 1.0),
    "lossy-x3": (3.0, 4 - 1j, 1.0),
    "magnetic-x2": (2.0, 2.0, 3.0),
    "lossy-magnetic-x1.5": (1.5, 4 - 1j, 2 - 0.5j),
    "lossy-x20": (20.0, 2.25 - 0.3j, 1.0),
}
LOSSLESS = {"pec-x1", "pec-x20", "eps4-x1", "glass-x5", "magnetic-x2"}
case_params = pytest.mark.parametrize("name", sorted(CASES))


def test_published_glass_sphere():
    """The textbook program's test case: m = 1.55, radius 0.525 um, wavelength
    0.6328 um. Its printed figures are for x = 2 pi 0.525/0.6328 = 5.21282; the
    rounded x = 5.213 moves Q_ext in the fourth digit (3.10500)."""
    x = 2 * np.pi * 0.525 / 0.6328
    q_ext, q_sca, q_back = mie.efficiencies(x, 1.55 ** 2)
    assert q_ext == pytest.approx(3.10543, abs=5e-6)
    assert q_sca == pytest.approx(3.10543, abs=5e-6)
    assert q_back == pytest.approx(2.92534, abs=5e-6)


@pytest.mark.parametrize("x", [0.5, 1.0, 5.0, 20.0])
def test_conductor_is_the_limit_of_a_very_lossy_sphere(x):
    """eps = 1 - j s: amplitudes and efficiencies approach the conductor's as
    the skin depth delta = a/(x Im m) shrinks, at first order in delta/a
    (a hundredfold s, a tenfold smaller deviation)."""
    theta = np.linspace(0, np.pi, 19)
    pec_amplitudes = np.array(mie.amplitudes(x, theta))
    pec_efficiencies = np.array(mie.efficiencies(x))

    def deviation(eps):
        amplitudes = np.array(mie.amplitudes(x, theta, eps))
        efficiencies = np.array(mie.efficiencies(x, eps))
        return max(abs(amplitudes - pec_amplitudes).max() / abs(pec_amplitudes).max(),
                   abs(efficiencies / pec_efficiencies - 1).max())

    skin_depth = 1 / (x * np.sqrt(1e8 / 2))
    assert deviation(1 - 1e8j) < 50 * skin_depth
    assert deviation(1 - 1e6j) / deviation(1 - 1e8j) == pytest.approx(10, rel=0.05)


@pytest.mark.parametrize("x", [1e-2, 3e-2])
def test_small_conductor(x):
    """Rayleigh limit: the electric dipole a_1 = 2j x^3/3 and the magnetic one
    b_1 = -j x^3/3 (e^{jwt}) scatter Q_sca = (10/3) x^4, and they add in the
    back direction: Q_back = |3 (a_1 - b_1)|^2 / x^2 = 9 x^4, that is
    sigma_back = 9 pi k^4 a^6."""
    _, q_sca, q_back = mie.efficiencies(x)
    assert q_sca == pytest.approx(10 / 3 * x ** 4, rel=3 * x ** 2)
    assert q_back == pytest.approx(9 * x ** 4, rel=3 * x ** 2)
    a, b = mie.sphere_coefficients(x)
    assert a[0] == pytest.approx(2j / 3 * x ** 3, rel=x ** 2)
    assert b[0] == pytest.approx(-1j / 3 * x ** 3, rel=x ** 2)


def test_conductor_backscatter_at_ka_1():
    """sigma_back / (pi a^2) of the conductor at ka = 1, just below the first
    resonance peak (3.655 at ka = 1.028); the lossy limit above reaches the
    same figure by the dielectric series."""
    assert mie.efficiencies(1.0)[2] == pytest.approx(3.63757, abs=1e-5)


@case_params
def test_optical_theorem(name):
    """Q_ext from the forward amplitude equals the coefficient sum; S1(0) = S2(0)."""
    x, eps, mu = CASES[name]
    s1, s2 = mie.amplitudes(x, np.array([0.0]), eps, mu)
    q_ext, q_sca, _ = mie.efficiencies(x, eps, mu)
    assert s1[0] == pytest.approx(s2[0], rel=1e-12)
    assert 4 * s1[0].real / x ** 2 == pytest.approx(q_ext, rel=1e-12)


@case_params
def test_absorption_sign(name):
    """Lossless spheres absorb nothing; eps'' > 0 (e^{jwt}) absorbs, and the
    conjugate material, which has gain in this convention, gives power back."""
    x, eps, mu = CASES[name]
    k0, radius = 2.0, x / 2.0
    c_ext, c_sca, c_abs = mie.cross_sections(k0, radius, eps, mu)
    assert c_ext == pytest.approx(c_sca + c_abs, rel=1e-12)
    if name in LOSSLESS:
        assert abs(c_abs) < 1e-12 * c_ext
    else:
        assert c_abs > 1e-3 * c_ext
        assert mie.cross_sections(k0, radius, np.conj(eps), np.conj(mu))[2] < 0


@case_params
def test_integrated_bistatic_rcs_is_scattering_cross_section(name):
    """sigma(theta, phi) = sigma_E cos^2 phi + sigma_H sin^2 phi, so
    C_sca = (1/4 pi) int sigma dOmega = (1/4) int_0^pi (sigma_E + sigma_H) sin theta dtheta.
    |S1|^2 and |S2|^2 are polynomials of degree 2N in cos theta, so Gauss-Legendre
    in cos theta with N + 2 points is exact."""
    x, eps, mu = CASES[name]
    k0, radius = 3.0, x / 3.0
    nodes, weights = np.polynomial.legendre.leggauss(mie.term_count(x) + 2)
    sigma_e, sigma_h = mie.bistatic_rcs(k0, radius, np.arccos(nodes), eps, mu)
    integral = 0.25 * np.sum(weights * (sigma_e + sigma_h))
    assert integral == pytest.approx(mie.cross_sections(k0, radius, eps, mu)[1], rel=1e-10)


@pytest.mark.parametrize("eps, mu", [(4.0, 1.0), (4 - 1j, 1.0), (1.0, 4 - 2j), (4 - 1j, 2 - 0.5j)])
def test_small_sphere(eps, mu):
    """Rayleigh limit with the electric and magnetic polarisabilities
    L(p) = (p - 1)/(p + 2): C_sca = (8 pi/3) k^4 a^6 (|L(eps)|^2 + |L(mu)|^2),
    C_abs = -4 pi k a^3 Im(L(eps) + L(mu)) for e^{jwt}."""
    k0, radius = 1.0, 0.01
    ratio = lambda p: (p - 1) / (p + 2)  # noqa: E731
    _, c_sca, c_abs = mie.cross_sections(k0, radius, eps, mu)
    rayleigh_sca = 8 * np.pi / 3 * k0 ** 4 * radius ** 6 * (abs(ratio(eps)) ** 2 + abs(ratio(mu)) ** 2)
    rayleigh_abs = -4 * np.pi * k0 * radius ** 3 * (ratio(eps) + ratio(mu)).imag
    assert c_sca == pytest.approx(rayleigh_sca, rel=1e-3)
    assert c_abs == pytest.approx(rayleigh_abs, rel=1e-3, abs=1e-3 * c_sca)


@pytest.mark.parametrize("x, eps, mu", [(2.0, 2.0, 3.0), (7.0, 4 - 1j, 1.5 - 0.2j)])
def test_duality(x, eps, mu):
    """Exchanging eps and mu exchanges E and H: a_n with b_n, S1 with S2."""
    theta = np.linspace(0, np.pi, 7)
    a, b = mie.sphere_coefficients(x, eps, mu)
    a_dual, b_dual = mie.sphere_coefficients(x, mu, eps)
    np.testing.assert_allclose(a_dual, b, rtol=1e-12, atol=1e-15)
    np.testing.assert_allclose(b_dual, a, rtol=1e-12, atol=1e-15)
    s1, s2 = mie.amplitudes(x, theta, eps, mu)
    s1_dual, s2_dual = mie.amplitudes(x, theta, mu, eps)
    np.testing.assert_allclose(s1_dual, s2, rtol=1e-12, atol=1e-12)
    np.testing.assert_allclose(s2_dual, s1, rtol=1e-12, atol=1e-12)


@pytest.mark.parametrize("rho", [1.55 * 20, (1.5 + 0.1j) * 20, (2 + 1j) * 5, 0.3 + 0.01j])
def test_log_derivative_downward_matches_bessel(rho):
    """D_n = j_n'(rho)/j_n(rho) + 1/rho, here from scipy where it is still
    accurate, for every order the series uses up to x = 20."""
    n = np.arange(0, mie.term_count(20.0) + 1)
    expected = spherical_jn(n, rho, derivative=True) / spherical_jn(n, rho) + 1 / rho
    np.testing.assert_allclose(mie._log_derivative(rho, n[-1]), expected, rtol=1e-9)

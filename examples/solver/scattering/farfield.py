"""The far field of region 0's currents, the bistatic RCS and the cross sections.

Region 0's currents J and M radiate, far out in direction u,

    E = F(u) e^{-jkr} / r,   F = -jk / (4 pi) (eta (N - u (u . N)) + L x u),
    N = int J e^{jk u . r'},  L = int M e^{jk u . r'}.

The bistatic RCS is 4 pi |F|^2 (the incident field is 1 V/m). The
scattering cross section integrates |F|^2 over all directions; by the
optical theorem under e^{jwt}, the extinction cross section is
-(4 pi / k) Im(x . F(z)), from the forward amplitude along the incident E.
"""

import numpy as np

from .quadrature import SEVEN_POINT, points

_PHASES_HELD = 2_000_000  # point-direction phases held at once: 32 MB


class Radiator:
    """The currents of region 0 at quadrature points, ready to radiate."""

    def __init__(self, electric, magnetic, coefficients, geometry, k, eta, rule=SEVEN_POINT):
        self.k, self.eta = k, eta
        tris = np.unique(np.concatenate([electric.tri, magnetic.tri]))
        self.points = points(geometry.vertices[tris], rule).reshape(-1, 3)
        self.currents = []
        for functions in (electric, magnetic):
            # The current at every quadrature point of region 0's triangles,
            # times the weights: the sum of the halves on each triangle.
            at = np.zeros((len(tris), len(rule[1]), 3), complex)
            if functions.count:
                fw, _ = functions.values(geometry, rule)
                c = coefficients[functions.unknown][functions.row]
                np.add.at(at, np.searchsorted(tris, functions.tri), c[:, None, None] * fw)
            self.currents.append(at.reshape(-1, 3))
        self.currents = np.concatenate(self.currents, axis=1)        # (points, 6): J, M

    def amplitude(self, u):
        """F (d, 3) in directions u (d, 3)."""
        # A few directions at a time: the phase of every point towards every
        # direction at once would outgrow the matrix of a large model.
        step = max(1, _PHASES_HELD // max(1, len(self.points)))
        transformed = np.concatenate(
            [np.exp(1j * self.k * (u[i:i + step] @ self.points.T)) @ self.currents
             for i in range(0, len(u), step)] or [np.zeros((0, 6), complex)])
        N, L = transformed[:, :3], transformed[:, 3:]
        N_perp = N - u * np.einsum("dc,dc->d", u, N)[:, None]
        return -1j * self.k / (4 * np.pi) * (self.eta * N_perp + np.cross(L, u))


def direction(theta, phi):
    st = np.sin(theta)
    return np.stack([st * np.cos(phi), st * np.sin(phi), np.cos(theta)], axis=-1)


def bistatic_rcs(radiator, theta):
    """(sigma_e_plane, sigma_h_plane) in m^2 at angles theta (radians): the
    theta component at phi = 0 and the phi component at phi = 90 degrees."""
    theta = np.asarray(theta, float)
    e_u = direction(theta, 0.0)
    e_theta = np.stack([np.cos(theta), 0 * theta, -np.sin(theta)], axis=-1)
    h_u = direction(theta, np.pi / 2)
    h_phi = np.tile([-1.0, 0.0, 0.0], (len(theta), 1))
    fe = np.einsum("dc,dc->d", radiator.amplitude(e_u), e_theta)
    fh = np.einsum("dc,dc->d", radiator.amplitude(h_u), h_phi)
    return 4 * np.pi * np.abs(fe) ** 2, 4 * np.pi * np.abs(fh) ** 2


def cross_sections(radiator, n_theta=24, n_phi=48):
    """(extinction, scattering) in m^2: extinction from the forward amplitude,
    scattering by a Gauss rule in cos(theta) and the trapezium rule in phi."""
    forward = radiator.amplitude(np.array([[0.0, 0.0, 1.0]]))[0]
    extinction = -4 * np.pi / radiator.k * forward[0].imag
    x, wx = np.polynomial.legendre.leggauss(n_theta)
    phi = 2 * np.pi * np.arange(n_phi) / n_phi
    theta = np.arccos(x)
    tt, pp = np.meshgrid(theta, phi, indexing="ij")
    f = radiator.amplitude(direction(tt.ravel(), pp.ravel()))
    power = np.sum(np.abs(f) ** 2, axis=1).reshape(tt.shape)
    scattering = np.sum(wx[:, None] * power) * 2 * np.pi / n_phi
    return extinction, scattering

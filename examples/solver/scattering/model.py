"""The model: kestrom's arrays, the materials of its regions, triangle geometry.

Time convention: e^{jwt}. A lossy medium has eps = eps' - j eps'' with
eps'' > 0 (and likewise mu), so that k = w sqrt(eps mu) / c has a negative
imaginary part and e^{-jkR} decays.
"""

from dataclasses import dataclass

import numpy as np

import kestrom

C0 = 299792458.0
ETA0 = 376.730313668  # the impedance of free space, ohms


class InputError(ValueError):
    """Bad input: the message is one line for the user."""


def parse_material(text):
    """Parses REGION=EPS[,MU] into (region, eps, mu): relative permittivity
    and permeability as complex numbers (Python's form, 4-0.1j), MU 1 when
    left out, by the kestrom program's own parser (its --material). It
    refuses text of another form, a zero value, and a positive imaginary
    part, which under e^{jwt} is a medium with gain."""
    try:
        return kestrom.parse_material(text)
    except ValueError as error:
        raise InputError(str(error)) from None


@dataclass
class Region:
    number: int
    name: str
    eps: complex
    mu: complex
    given: bool  # a material was given; otherwise vacuum

    def wavenumber(self, k0):
        return k0 * np.sqrt(self.eps * self.mu)

    def impedance(self):
        return ETA0 * np.sqrt(self.mu / self.eps)


class Geometry:
    """Node coordinates and the triangles' vertices, areas and centroids, in
    metres. Triangle numbers in the rows count from 1; vertices are node tags."""

    def __init__(self, model, unit=1.0):
        tags = model.nodes[:, 0].astype(np.int64)
        self.node_of_tag = np.full(tags.max() + 1, -1, dtype=np.int64)
        self.node_of_tag[tags] = np.arange(len(tags))
        self.coords = model.nodes[:, 1:4] * unit
        self.corner_nodes = self.node_of_tag[model.triangle_nodes]          # (T, 3)
        self.vertices = self.coords[self.corner_nodes]                      # (T, 3, 3)
        self.normals = np.cross(self.vertices[:, 1] - self.vertices[:, 0],
                                self.vertices[:, 2] - self.vertices[:, 0])
        self.areas = 0.5 * np.linalg.norm(self.normals, axis=1)
        self.centroids = self.vertices.mean(axis=1)
        self.sizes = np.max(np.linalg.norm(
            self.vertices - np.roll(self.vertices, 1, axis=1), axis=2), axis=1)

    def node(self, tags):
        return self.coords[self.node_of_tag[tags]]


def load(path, materials=(), unit=1.0, mesh_size=None):
    """Prepares the model and pairs every region with its material.
    materials: (region, eps, mu) triples. mesh_size: the element size for a
    model meshed here, in model units (None: the model's own). Returns
    (model, lists, regions, geometry), regions a {number: Region} dict in
    region order."""
    # Along the Hilbert curve, the unknowns of nearby triangles have nearby
    # numbers, so the matrix's near pairs fall close to its diagonal.
    model = kestrom.prepare(path, mesh_size=mesh_size, order="hilbert")
    table = {r["region"]: r for r in model.regions}
    regions = {n: Region(n, table[n].get("name", ""), 1 + 0j, 1 + 0j, False) for n in sorted(table)}
    for number, eps, mu in materials:
        if number not in table:
            raise InputError(f"material for region {number}, which is not in the model "
                             f"(regions: {', '.join(map(str, sorted(table)))})")
        if table[number].get("metal_filled"):
            raise InputError(f"material for region {number}, which is metal-filled")
        regions[number] = Region(number, table[number].get("name", ""), eps, mu, True)
    outside = regions.get(0)
    if outside is not None and (outside.eps.imag != 0 or outside.mu.imag != 0):
        raise InputError("region 0 must be lossless: the scattered far field of a lossy "
                         "background is not defined")
    return model, model.enumerate(), regions, Geometry(model, unit)
